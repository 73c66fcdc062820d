#include "firmware/cim_record.h"

#include <limits>

#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::firmware {

using nlohmann::json;

std::optional<json> read_cim_record(const std::string& script, double timeout) {
    platform::Result run = platform::run_powershell(script, timeout);
    if (!run.ok || platform::trim(run.message).empty()) return std::nullopt;
    json record = json::parse(run.message, nullptr, false);
    if (record.is_discarded() || !record.is_object()) return std::nullopt;
    return record;
}

std::optional<std::int64_t> whole_number(const json& record, std::string_view member) {
    const auto found = record.find(member);
    if (found == record.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> trimmed_text(const json& record, std::string_view member) {
    const auto found = record.find(member);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    std::string text = platform::trim(found->get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
}

bool reported(const json& record, std::string_view member) {
    const auto found = record.find(member);
    return found != record.end() && !found->is_null();
}

}  // namespace quarvel::firmware
