#include "graphics/gpu_info.h"

#include <charconv>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::graphics {

namespace {

constexpr double SMI_TIMEOUT_SECONDS = 6.0;
constexpr double CIM_TIMEOUT_SECONDS = 10.0;

constexpr const char* VIDEO_CONTROLLER_SCRIPT =
    "$gpu = Get-CimInstance Win32_VideoController | Where-Object { $_.Name -notmatch 'Basic Render|Remote "
    "Display' } | Select-Object -First 1; [PSCustomObject]@{ Name = $gpu.Name; AdapterRAM = $gpu.AdapterRAM; "
    "DriverVersion = $gpu.DriverVersion } | ConvertTo-Json -Compress";

// One decimal, a tie going to the even digit (1.25 is 1.2), as the default rounding mode does.
double one_decimal(double value) { return std::nearbyint(value * 10.0) / 10.0; }

std::optional<std::string> unless_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::vector<std::string> split_trimmed(std::string_view line, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        parts.push_back(platform::trim(line.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// "8192 MiB" -> 8.0: the first run of digits and full stops, as MiB.
std::optional<double> smi_memory_gb(std::string_view text) {
    const std::size_t begin = text.find_first_of("0123456789.");
    if (begin == std::string_view::npos) return std::nullopt;
    std::size_t end = text.find_first_not_of("0123456789.", begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view run = text.substr(begin, end - begin);
    double mib = 0;
    const auto [stop, error] = std::from_chars(run.data(), run.data() + run.size(), mib);
    if (error != std::errc() || stop != run.data() + run.size()) return std::nullopt;
    return one_decimal(mib / 1024.0);
}

std::string json_text(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return "";
    return platform::trim(found->get<std::string>());
}

}  // namespace

std::string vendor_from_name(std::string_view name) {
    const std::string lower = platform::ascii_lower(name);
    const auto any_of = [&](std::initializer_list<const char*> words) {
        for (const char* word : words) {
            if (lower.find(word) != std::string::npos) return true;
        }
        return false;
    };
    if (any_of({"nvidia", "geforce", "rtx", "gtx", "quadro"})) return "NVIDIA";
    if (any_of({"amd", "radeon"})) return "AMD";
    if (any_of({"intel"})) return "Intel";
    return "Unknown";
}

std::optional<GpuInfo> parse_smi_output(std::string_view output) {
    const std::string trimmed = platform::trim(output);
    if (trimmed.empty()) return std::nullopt;
    const std::string first_line = trimmed.substr(0, trimmed.find('\n'));
    const std::vector<std::string> parts = split_trimmed(first_line, ',');
    if (parts.size() < 3) return std::nullopt;
    return GpuInfo{.name = unless_empty(parts[0]),
                   .vendor = "NVIDIA",
                   .vram_gb = smi_memory_gb(parts[1]),
                   .driver_version = unless_empty(parts[2])};
}

GpuInfo parse_video_controller_json(std::string_view output) {
    const nlohmann::json record = nlohmann::json::parse(output, nullptr, false);
    if (record.is_discarded() || !record.is_object()) return {};
    GpuInfo info;
    info.name = unless_empty(json_text(record, "Name"));
    info.vendor = vendor_from_name(info.name.value_or(""));
    const auto ram = record.find("AdapterRAM");
    if (ram != record.end() && ram->is_number_integer() && ram->get<std::int64_t>() > 0) {
        info.vram_gb = one_decimal(static_cast<double>(ram->get<std::int64_t>()) / 1073741824.0);
    }
    info.driver_version = unless_empty(json_text(record, "DriverVersion"));
    return info;
}

std::optional<GpuInfo> detect_nvidia_via_smi() {
    const platform::Result run =
        platform::run_cmd({"nvidia-smi", "--query-gpu=name,memory.total,driver_version", "--format=csv,noheader"},
                          SMI_TIMEOUT_SECONDS);
    if (!run.ok) return std::nullopt;
    return parse_smi_output(run.message);
}

GpuInfo detect_gpu_info() {
    if (!platform::is_windows()) return {};
    if (auto smi = detect_nvidia_via_smi()) return *smi;
    const platform::Result cim = platform::run_powershell(VIDEO_CONTROLLER_SCRIPT, CIM_TIMEOUT_SECONDS);
    if (!cim.ok || cim.message.empty()) return {};
    return parse_video_controller_json(cim.message);
}

std::optional<std::string> find_gpu_adapter_registry_key(const std::optional<std::string>& name_hint) {
    const std::string hint = platform::ascii_lower(name_hint.value_or(""));
    for (const std::string& sub_key : platform::reg_sub_keys(platform::Hive::HKLM, DISPLAY_ADAPTER_CLASS_KEY)) {
        if (sub_key.empty() || sub_key.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string path = std::string(DISPLAY_ADAPTER_CLASS_KEY) + "\\" + sub_key;
        const auto description = platform::reg_read(platform::Hive::HKLM, path, "DriverDesc");
        if (!description || !std::holds_alternative<std::string>(*description)) continue;
        if (hint.empty() || platform::ascii_lower(std::get<std::string>(*description)).find(hint) != std::string::npos) {
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace quarvel::graphics
