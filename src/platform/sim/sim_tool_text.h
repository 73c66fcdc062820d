#pragma once

// Small text helpers of the simulated tools.

#include <algorithm>
#include <string>
#include <string_view>

namespace quarvel::platform::sim {

inline std::string ascii_lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return result;
}

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace quarvel::platform::sim
