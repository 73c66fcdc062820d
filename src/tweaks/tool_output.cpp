#include "tweaks/tool_output.h"

namespace quarvel::tweaks {

std::string message_or(const platform::Result& result, const std::string& fallback) {
    return result.message.empty() ? fallback : result.message;
}

}  // namespace quarvel::tweaks
