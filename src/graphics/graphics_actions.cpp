#include "graphics/graphics_actions.h"

#include "graphics/gpu_power_mode.h"
#include "store/app_settings.h"
#include "tweaks/record_keys.h"
#include "tweaks/tweak_state.h"

namespace quarvel::graphics {

namespace {

const char* action_word(TweakAction action) { return action == TweakAction::apply ? "apply" : "revert"; }

}  // namespace

platform::Result run_power_mode(const std::string& vendor, TweakAction action, const LogAction& log) {
    const tweaks::TweakEngine engine = gpu_power_mode_tweak(vendor);
    return tweaks::run_recorded(action, tweaks::gpu_power_mode_record_key(vendor), POWER_MODE_LABEL,
                                action == TweakAction::apply ? engine.apply : engine.revert, log, engine.touches);
}

tweaks::TweakState power_mode_state(const std::string& vendor) {
    return tweaks::checked_state(gpu_power_mode_tweak(vendor).is_applied, tweaks::gpu_power_mode_record_key(vendor));
}

NvapiCallResult run_profile_setting(const std::string& setting_key, TweakAction action, const LogAction& log) {
    const DrsSetting& setting = drs_setting(setting_key);
    std::optional<NvapiCallResult> call;
    const auto work = [&] {
        call = run_nvapi_setting(setting.key, action_word(action));
        return platform::Result{call->ok, call->message};
    };
    const platform::Result result =
        tweaks::run_recorded(action, tweaks::gpu_setting_record_key(setting.key), setting.label, work, log,
                             nvidia_setting_footprint(setting));
    // A call that raised has only its guarded text to show.
    return call ? *call : NvapiCallResult{result.ok, result.message, std::nullopt};
}

bool profile_setting_recorded(const std::string& setting_key) {
    return store::is_marked_applied(tweaks::gpu_setting_record_key(drs_setting(setting_key).key));
}

std::vector<tweaks::RevertStep> gpu_reverts() {
    std::vector<tweaks::RevertStep> steps;
    for (const char* vendor : {"NVIDIA", "AMD"}) {
        const tweaks::TweakEngine engine = gpu_power_mode_tweak(vendor);
        steps.push_back({tweaks::gpu_power_mode_record_key(vendor), engine.revert, engine.touches});
    }
    for (const DrsSetting& setting : NVIDIA_DRS_SETTINGS) {
        steps.push_back({tweaks::gpu_setting_record_key(setting.key), [key = setting.key] {
                             const NvapiCallResult call = run_nvapi_setting(key, "revert");
                             return platform::Result{call.ok, call.message};
                         },
                         nvidia_setting_footprint(setting)});
    }
    return steps;
}

}  // namespace quarvel::graphics
