#include "graphics/gpu_power_mode.h"

#include <optional>

#include "graphics/gpu_info.h"
#include "platform/platform.h"
#include "tweaks/windows_only.h"

namespace quarvel::graphics {

namespace {

using platform::Hive;
using platform::Result;

struct PowerValues {
    std::string vendor;          // the detected vendor these values belong to
    std::string checked;         // its value that reads 0 while applied
    std::uint32_t checked_on = 0;
    std::string second;
    std::uint32_t second_on = 0;
    std::string applied_message;
    std::string reverted_message;
};

PowerValues values_for(const std::string& vendor) {
    if (vendor == "NVIDIA") {
        return {"NVIDIA", "PowerMizerEnable", 0, "PerfLevelSrc", 0x2222,
                "Set to 'Prefer Maximum Performance'. Restart for it to fully apply.",
                "Restored adaptive (default) power management."};
    }
    return {"AMD", "PP_ThermalAutoThrottlingEnable", 0, "PP_SclkDeepSleepDisable", 1,
            "Set to maximum performance. Restart for it to fully apply.", "Restored default AMD power behavior."};
}

// The adapter key of this vendor's card. A detection that finds no card of the
// vendor (a tool timed out, no name) finds no key: searching with an empty hint
// would pick the first adapter, often the integrated GPU.
std::optional<std::string> adapter_key(const PowerValues& values) {
    const GpuInfo gpu = detect_gpu_info();
    if (gpu.vendor != values.vendor || !gpu.name) return std::nullopt;
    return find_gpu_adapter_registry_key(gpu.name);
}

Result not_located(const PowerValues& values) {
    return {false, "Could not locate the " + values.vendor + " adapter registry key."};
}

// Both steps always run; the first failure's text wins.
Result both(const Result& first, const Result& second, const std::string& success) {
    if (first.ok && second.ok) return {true, success};
    for (const Result* step : {&first, &second}) {
        if (!step->ok && !step->message.empty()) return {false, step->message};
    }
    return {false, platform::NEEDS_ADMIN};
}

// Both values sit in the card's own adapter key, found afresh on every call.
tweaks::TweakFootprint footprint_of(const PowerValues& values) {
    tweaks::TweakFootprint touches{
        .find_sub_key = std::make_shared<const std::function<std::optional<std::string>()>>(
            [values] { return adapter_key(values); })};
    for (const auto& [name, on] : {std::pair{values.checked, values.checked_on}, std::pair{values.second, values.second_on}}) {
        touches.registry.push_back({.hive = Hive::HKLM,
                                    .path = DISPLAY_ADAPTER_CLASS_KEY,
                                    .name = name,
                                    .applied = on,
                                    .reverted = tweaks::DELETE_ON_REVERT,
                                    .scope = tweaks::TweakFootprint::Scope::found_sub_key});
    }
    return touches;
}

}  // namespace

tweaks::TweakEngine gpu_power_mode_tweak(const std::string& vendor) {
    const PowerValues values = values_for(vendor);
    return tweaks::windows_only({
        .is_applied =
            [values] {
                const auto key = adapter_key(values);
                return key && platform::reg_equals(platform::reg_read(Hive::HKLM, *key, values.checked), 0);
            },
        .apply =
            [values] {
                const auto key = adapter_key(values);
                if (!key) return not_located(values);
                const Result first = platform::reg_write(Hive::HKLM, *key, values.checked,
                                                         std::uint64_t{values.checked_on});
                const Result second = platform::reg_write(Hive::HKLM, *key, values.second,
                                                          std::uint64_t{values.second_on});
                return both(first, second, values.applied_message);
            },
        .revert =
            [values] {
                const auto key = adapter_key(values);
                if (!key) return not_located(values);
                const Result first = platform::reg_delete(Hive::HKLM, *key, values.checked);
                const Result second = platform::reg_delete(Hive::HKLM, *key, values.second);
                return both(first, second, values.reverted_message);
            },
        .slow = true,
        .touches = footprint_of(values),
    });
}

}  // namespace quarvel::graphics
