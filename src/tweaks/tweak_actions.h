#pragma once

// The one-shot repair and boost actions behind the Fix & Repair and Game Boost pages,
// and the three operations that have rows of their own. All are synchronous and may
// take seconds (the network reset up to 90 s): run them off the UI thread. Each one
// answers (false, "Windows only.") on any other system, except clearing temporary
// files, which works wherever there is a temporary folder.

#include <string_view>

#include "platform/result.h"
#include "platform/system.h"
#include "tweaks/tweak_footprint.h"

namespace quarvel::tweaks {

using platform::Result;

// ---- Fix & Repair
Result clear_temp_files();    // "Freed X MB", never fails
Result empty_recycle_bin();
Result open_disk_cleanup();   // starts cleanmgr.exe and does not wait
Result flush_dns();

// ---- Game Boost
Result toggle_game_mode(bool enable);
Result set_power_plan_high_performance();
Result restore_balanced_power_plan();
Result toggle_game_bar(bool enable);

// What the Game Boost modules write and run.
inline constexpr std::string_view GAME_MODE_PATH = "Software\\Microsoft\\GameBar";
inline constexpr std::string_view GAME_MODE_VALUE = "AllowAutoGameMode";
inline constexpr std::string_view GAME_DVR_PATH = "System\\GameConfigStore";
inline constexpr std::string_view GAME_DVR_VALUE = "GameDVR_Enabled";
platform::Args high_performance_plan_command();
platform::Args balanced_plan_command();

// ---- rows of their own
// Winsock catalog, IPv4 and IPv6 stacks; finishing needs a restart.
Result reset_network_stack();
// low: the processes of BACKGROUND_APP_PROCESSES drop to Idle priority; false: back to Normal.
Result set_background_apps_priority(bool low);
TweakFootprint background_apps_footprint();
// ok false also means that a drive needs attention.
Result check_disk_health();

}  // namespace quarvel::tweaks
