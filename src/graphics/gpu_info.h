#pragma once

// Which graphics card this PC has: nvidia-smi first (it reports the memory of cards
// above 4 GiB correctly), then Windows' video-controller list through CIM. Detection
// never fails: every fault falls back to the next source or to the empty record.

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::graphics {

struct GpuInfo {
    std::optional<std::string> name;
    std::string vendor = "Unknown";  // "NVIDIA", "AMD", "Intel" or "Unknown"
    std::optional<double> vram_gb;   // GiB, one decimal
    std::optional<std::string> driver_version;

    friend bool operator==(const GpuInfo&, const GpuInfo&) = default;
};

// HKLM: the display adapter device class; each adapter has a numbered sub-key.
inline constexpr const char* DISPLAY_ADAPTER_CLASS_KEY =
    R"(SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318})";

// Blocks for up to the two tools' time limits; the empty record off Windows.
GpuInfo detect_gpu_info();

// Step one: nvidia-smi's CSV line, or nothing.
std::optional<GpuInfo> detect_nvidia_via_smi();

// The readers of the two tools' answers.
std::optional<GpuInfo> parse_smi_output(std::string_view output);
GpuInfo parse_video_controller_json(std::string_view output);
std::string vendor_from_name(std::string_view name);

// The path under HKLM of the numbered adapter key whose DriverDesc holds the hint
// (in any letter case); with no hint, the first numbered key with a DriverDesc.
std::optional<std::string> find_gpu_adapter_registry_key(const std::optional<std::string>& name_hint);

}  // namespace quarvel::graphics
