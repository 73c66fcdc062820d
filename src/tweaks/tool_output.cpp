#include "tweaks/tool_output.h"

namespace quarvel::tweaks {

std::string message_or(const platform::Result& result, const std::string& fallback) {
    return result.message.empty() ? fallback : result.message;
}

std::optional<std::string> first_match(const std::string& text, const std::string& pattern, int group) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) return std::nullopt;
    return match[group].str();
}

}  // namespace quarvel::tweaks
