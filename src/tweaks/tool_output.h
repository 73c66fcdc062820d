#pragma once

// Small readers of console-tool output shared by the tweak engines and actions.

#include <optional>
#include <string>

#include "platform/result.h"
#include "platform/text.h"

namespace quarvel::tweaks {

// Tools' fixed English words are folded by the platform's ASCII rules.
using platform::ascii_lower;
using platform::ascii_upper;

// The message of a result when it has one, else the fallback: a failing tool's own
// words win over a fixed text.
std::string message_or(const platform::Result& result, const std::string& fallback);


}  // namespace quarvel::tweaks
