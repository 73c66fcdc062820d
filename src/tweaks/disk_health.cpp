#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/text.h"
#include "tweaks/tool_output.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::tweaks {

namespace {

using nlohmann::json;

constexpr const char* UNREADABLE = "Could not read disk health on this system.";

struct Drive {
    std::string name;
    std::string media;
    std::string health;
};

// A member's text; nothing when it is unusable. Missing and empty members (null,
// false, "", [], {}) take the default. Numbers are unusable: Windows PowerShell 5.1
// writes MediaType and HealthStatus as their enumeration numbers, where 0 means
// Healthy, so a number must never stand for a health word.
std::optional<std::string> member_text(const json& record, const char* member, const std::string& fallback) {
    auto found = record.find(member);
    if (found == record.end()) return fallback;
    const json& value = *found;
    if (value.is_null() || value == false || (value.is_string() && value.get_ref<const std::string&>().empty()) ||
        (value.is_array() && value.empty()) || (value.is_object() && value.empty())) {
        return fallback;
    }
    if (!value.is_string()) return std::nullopt;
    std::string text = platform::trim(value.get_ref<const std::string&>());
    return text.empty() ? fallback : text;
}

// One drive per record; an object counts as a list of one. Nothing when the output,
// a record or one of its members is unusable.
template <typename MakeDrive>
std::optional<std::vector<Drive>> parse_drives(const std::string& output, MakeDrive make_drive) {
    json parsed = json::parse(output, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    if (parsed.is_object()) parsed = json::array({parsed});
    if (!parsed.is_array()) return std::nullopt;
    std::vector<Drive> drives;
    for (const json& record : parsed) {
        if (!record.is_object()) return std::nullopt;
        std::optional<Drive> drive = make_drive(record);
        if (!drive) return std::nullopt;
        drives.push_back(std::move(*drive));
    }
    return drives;
}

std::vector<Drive> physical_disks() {
    Result run = platform::run_powershell(
        "Get-PhysicalDisk | Select-Object FriendlyName, MediaType, HealthStatus, OperationalStatus | "
        "ConvertTo-Json -Compress",
        25);
    if (!run.ok || run.message.empty()) return {};
    auto drives = parse_drives(run.message, [](const json& record) -> std::optional<Drive> {
        auto name = member_text(record, "FriendlyName", "Disk");
        auto media = member_text(record, "MediaType", "");
        auto health = member_text(record, "HealthStatus", "Unknown");
        if (!name || !media || !health) return std::nullopt;
        return Drive{*name, *media, *health};
    });
    return drives.value_or(std::vector<Drive>{});
}

std::optional<std::vector<Drive>> disk_drives() {
    Result run =
        platform::run_powershell("Get-CimInstance Win32_DiskDrive | Select-Object Model, Status | ConvertTo-Json -Compress", 20);
    if (!run.ok || run.message.empty()) return std::nullopt;
    return parse_drives(run.message, [](const json& record) -> std::optional<Drive> {
        auto name = member_text(record, "Model", "Disk");
        auto status = member_text(record, "Status", "Unknown");
        if (!name || !status) return std::nullopt;
        return Drive{*name, "", platform::ascii_upper(*status) == "OK" ? "Healthy" : *status};
    });
}

bool needs_attention(const Drive& drive) {
    const std::string health = platform::ascii_lower(drive.health);
    return health != "healthy" && health != "ok";
}

}  // namespace

// Reads only; nothing is written or repaired.
Result check_disk_health() {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    std::vector<Drive> drives = physical_disks();
    if (drives.empty()) {
        auto fallback = disk_drives();
        if (!fallback) return {false, UNREADABLE};
        drives = std::move(*fallback);
    }
    if (drives.empty()) return {false, "No physical drives were reported."};

    std::string summary;
    bool attention = false;
    for (const Drive& drive : drives) {
        if (!summary.empty()) summary += " · ";
        summary += drive.name;
        if (!drive.media.empty()) summary += " (" + drive.media + ")";
        summary += ": " + drive.health;
        attention = attention || needs_attention(drive);
    }
    if (attention) return {false, "Attention needed — " + summary};
    return {true, "All " + std::to_string(drives.size()) + " drive(s) healthy — " + summary};
}

}  // namespace quarvel::tweaks
