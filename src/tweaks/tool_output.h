#pragma once

// Small readers of console-tool output shared by the tweak engines and actions.

#include <optional>
#include <string>

#include "platform/result.h"

namespace quarvel::tweaks {

// The message of a result when it has one, else the fallback: a failing tool's own
// words win over a fixed text.
std::string message_or(const platform::Result& result, const std::string& fallback);

// ASCII case folding, for tools' fixed English words.
std::string ascii_lower(std::string text);
std::string ascii_upper(std::string text);

// The first sub-match `group` of `pattern` in `text`, or nothing.
std::optional<std::string> first_match(const std::string& text, const std::string& pattern, int group = 0);

}  // namespace quarvel::tweaks
