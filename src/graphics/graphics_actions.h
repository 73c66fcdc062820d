#pragma once

// What the Graphics page's actions do, wherever they run from (a row, Apply All,
// Reset to Defaults, revert-all): run one side of the GPU power mode or of one NVIDIA
// profile setting, log "<label>: <message>" and record the outcome. Any thread;
// every call blocks on console tools or a driver worker: never on the UI thread.

#include <string>
#include <vector>

#include "graphics/nvidia_settings.h"
#include "tweaks/recorded_actions.h"
#include "tweaks/revert_all.h"
#include "tweaks/tweak_state.h"

namespace quarvel::graphics {

using tweaks::LogAction;
using tweaks::TweakAction;

inline constexpr const char* POWER_MODE_LABEL = "Power Management Mode";

// Logged under POWER_MODE_LABEL, recorded as "gpu:power_mode:<vendor>".
platform::Result run_power_mode(const std::string& vendor, TweakAction action, const LogAction& log);
// The power row's state: the live check, or else the record; recorded but no
// longer in force reads as reset. Runs detection.
tweaks::TweakState power_mode_state(const std::string& vendor);

// Logged under the setting's label, recorded as "gpu:<setting key>".
NvapiCallResult run_profile_setting(const std::string& setting_key, TweakAction action, const LogAction& log);
bool profile_setting_recorded(const std::string& setting_key);

// Revert-all's share: the power mode for "NVIDIA" then "AMD", then every NVIDIA
// driver setting in table order, each through its own worker.
std::vector<tweaks::RevertStep> gpu_reverts();

}  // namespace quarvel::graphics
