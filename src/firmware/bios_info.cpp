#include "firmware/bios_info.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#include "firmware/cim_record.h"
#include "platform/local_time.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "tweaks/tool_output.h"

namespace quarvel::firmware {

namespace {

namespace fs = std::filesystem;

using tweaks::ascii_lower;

// Tried in order against the lower-cased firmware vendor.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> BIOS_VENDOR_COMPAT{{
    {"american megatrends", "AMI Compatible"},
    {"phoenix", "Phoenix Compatible"},
    {"award", "Award Compatible"},
    {"insyde", "Insyde Compatible"},
}};

constexpr const char* UNKNOWN = "Unknown";

bool mentions(const std::optional<std::string>& text, std::string_view word) {
    return text && ascii_lower(*text).find(word) != std::string::npos;
}

std::optional<std::string> cpu_platform(const std::optional<std::string>& manufacturer,
                                        const std::optional<std::string>& name) {
    if (mentions(manufacturer, "amd") || mentions(name, "amd")) {
        return mentions(name, "ryzen") ? "AMD Ryzen" : "AMD";
    }
    if (mentions(manufacturer, "intel") || mentions(name, "intel")) return "Intel";
    return std::nullopt;
}

std::optional<std::string> motherboard(const std::optional<std::string>& maker,
                                       const std::optional<std::string>& product) {
    if (maker && product) return *maker + " " + *product;
    return maker ? maker : product;
}

std::string value_or_unknown(const std::optional<std::string>& value) { return value ? *value : UNKNOWN; }

// "2026-03-15 09:05", local time.
std::string export_stamp() {
    const std::tm local = platform::local_time(platform::now());
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

std::string export_text(const BiosInfo& info) {
    const std::string ram = info.ram_speed_mhz && *info.ram_speed_mhz > 0
                                ? std::to_string(*info.ram_speed_mhz) + " MHz"
                                : std::string(UNKNOWN);
    const std::array<std::string, 9> lines{
        "Quarvel BIOS Optimization export \xE2\x80\x94 " + export_stamp(),
        "",
        "CPU: " + value_or_unknown(info.cpu_name),
        "Platform: " + value_or_unknown(info.cpu_platform),
        "Motherboard: " + value_or_unknown(info.motherboard),
        "RAM speed: " + ram,
        "BIOS vendor: " + value_or_unknown(info.bios_vendor),
        "BIOS version: " + value_or_unknown(info.bios_version),
        "Compatibility: " + bios_compatibility_label(info.bios_vendor),
    };
    // No line end after the last line.
    std::string text = lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i) text.append(platform::line_end()).append(lines[i]);
    return text;
}

Result write_file(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out) {
        const int error = errno;
        return {false, "Couldn't write " + platform::path_utf8(file) + ": " + std::generic_category().message(error)};
    }
    return {true, ""};
}

}  // namespace

bool BiosInfo::empty() const {
    return !cpu_name && !cpu_platform && !motherboard && !ram_speed_mhz && !bios_vendor && !bios_version;
}

BiosInfo get_bios_info() {
    if (!platform::is_windows()) return {};
    const auto record = read_cim_record(std::string(BIOS_INFO_SCRIPT), BIOS_INFO_TIMEOUT);
    if (!record) return {};
    BiosInfo info;
    info.cpu_name = trimmed_text(*record, "CpuName");
    info.cpu_platform = cpu_platform(trimmed_text(*record, "CpuManufacturer"), info.cpu_name);
    info.motherboard = motherboard(trimmed_text(*record, "BoardManufacturer"), trimmed_text(*record, "BoardProduct"));
    info.ram_speed_mhz = whole_number(*record, "RamSpeed");
    info.bios_vendor = trimmed_text(*record, "BiosVendor");
    info.bios_version = trimmed_text(*record, "BiosVersion");
    return info;
}

std::string bios_compatibility_label(const std::optional<std::string>& bios_vendor) {
    for (const auto& [fragment, label] : BIOS_VENDOR_COMPAT) {
        if (mentions(bios_vendor, fragment)) return std::string(label);
    }
    return bios_vendor && !bios_vendor->empty() ? "Unrecognized Vendor" : UNKNOWN;
}

Result export_bios_info(const BiosInfo& info, const fs::path& path) {
    // A crash mid-write leaves the old file whole: the text goes to a file beside it first.
    fs::path temp = path;
    temp += ".tmp";
    Result written = write_file(temp, export_text(info));
    if (!written.ok) return written;
    Result replaced = platform::atomic_replace(temp, path);
    if (!replaced.ok) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return {false, tweaks::message_or(replaced, "Couldn't replace " + platform::path_utf8(path) + ".")};
    }
    return {true, "Exported to " + platform::path_utf8(path)};
}

}  // namespace quarvel::firmware
