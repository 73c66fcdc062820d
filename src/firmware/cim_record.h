#pragma once

// Reading the one compact JSON object that a CIM query script prints
// (`[PSCustomObject]@{...} | ConvertTo-Json -Compress`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quarvel::firmware {

// The object the script printed, or nothing for a failed run, blank output or
// output that is not one JSON object.
std::optional<nlohmann::json> read_cim_record(const std::string& script, double timeout);

// A member holding a whole number; nothing for text, null, fractions or no member.
std::optional<std::int64_t> whole_number(const nlohmann::json& record, std::string_view member);

// A member's text trimmed; nothing when it is empty, not text or missing.
std::optional<std::string> trimmed_text(const nlohmann::json& record, std::string_view member);

// A member that is present and not null.
bool reported(const nlohmann::json& record, std::string_view member);

}  // namespace quarvel::firmware
