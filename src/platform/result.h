#pragma once

#include <string>

namespace quarvel::platform {

// The outcome of every action, tool run and engine call. Failures are results,
// never exceptions; the message is shown to the user unchanged.
struct Result {
    bool ok = false;
    std::string message;

    friend bool operator==(const Result&, const Result&) = default;
};

inline constexpr const char* NEEDS_ADMIN = "Needs administrator rights \xE2\x80\x94 use Settings > Restart as Admin.";
inline constexpr const char* WINDOWS_ONLY = "Windows only.";

}  // namespace quarvel::platform
