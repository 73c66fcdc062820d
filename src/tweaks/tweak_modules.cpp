#include "tweaks/tweak_modules.h"

#include <exception>

#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_engine.h"

namespace quarvel::tweaks {

Result TweakModule::run() const {
    if (!action) return {false, "Not implemented in this build — see tweak_modules."};
    try {
        return action();
    } catch (const std::exception& error) {
        return {false, std::string("Error: ") + error.what()};
    }
}

const std::vector<TweakModule> FIX_AND_REPAIR_MODULES{
    {.key = "clear_temp",
     .title = "Clear temporary files",
     .description = "Deletes files from your system temp folder.",
     .category = "Cleanup",
     .action = clear_temp_files,
     .reversible_note = "Not reversible, but only removes disposable temp files.",
     .destructive = true},
    {.key = "empty_recycle_bin",
     .title = "Empty Recycle Bin",
     .description = "Permanently deletes everything currently in the Recycle Bin.",
     .category = "Cleanup",
     .action = empty_recycle_bin,
     .reversible_note = "Not reversible — files are gone after this.",
     .destructive = true},
    {.key = "disk_cleanup",
     .title = "Open Disk Cleanup",
     .description = "Launches Windows' built-in Disk Cleanup tool.",
     .category = "Cleanup",
     .action = open_disk_cleanup,
     .reversible_note = "Just opens Microsoft's own tool — nothing runs until you confirm inside it."},
    {.key = "flush_dns",
     .title = "Flush DNS cache",
     .description = "Clears cached DNS lookups — standard fix for connectivity issues.",
     .category = "Network",
     .action = flush_dns,
     .reversible_note = "Fully reversible — cache just rebuilds itself."},
    // The page shows its own rows for these two (reset_network_stack, check_disk_health).
    {.key = "reset_network_stack", .title = "Reset network stack (Winsock/TCP-IP)", .category = "Network"},
    {.key = "check_disk_health", .title = "Check disk health (SMART)", .category = "Diagnostics"},
};

// Every module with an action is shown as half of a TWEAK_PAIRS row, so their own
// descriptions are never displayed and are left empty.
const std::vector<TweakModule> GAME_BOOST_MODULES{
    {.key = "game_mode_on", .title = "Enable Windows Game Mode", .category = "Windows",
     .action = [] { return toggle_game_mode(true); }},
    {.key = "game_mode_off", .title = "Disable Windows Game Mode", .category = "Windows",
     .action = [] { return toggle_game_mode(false); }},
    {.key = "power_high_perf", .title = "Switch to High Performance power plan", .category = "Windows",
     .action = set_power_plan_high_performance},
    {.key = "power_balanced", .title = "Restore Balanced power plan", .category = "Windows",
     .action = restore_balanced_power_plan},
    {.key = "game_bar_off", .title = "Disable Xbox Game Bar / Game DVR", .category = "Windows",
     .action = [] { return toggle_game_bar(false); }},
    {.key = "game_bar_on", .title = "Enable Xbox Game Bar / Game DVR", .category = "Windows",
     .action = [] { return toggle_game_bar(true); }},
    // Placeholders: a background-priority row and two redirects (TWEAK_REDIRECTS).
    {.key = "close_background_apps", .title = "Suspend background apps", .category = "Windows"},
    {.key = "driver_optimization", .title = "GPU driver optimization", .category = "Drivers"},
    {.key = "bios_preset", .title = "Apply gaming BIOS preset", .category = "BIOS"},
};

const std::vector<TweakPair> TWEAK_PAIRS{
    {"Enable Windows Game Mode", "Disable Windows Game Mode", "Windows Game Mode",
     "Turns on the built-in Windows Game Mode setting.",
     {.registry = {{Hive::HKCU, std::string(GAME_MODE_PATH), std::string(GAME_MODE_VALUE), 1u, 0u}}}},
    {"Switch to High Performance power plan", "Restore Balanced power plan", "High Performance power plan",
     "Sets the active Windows power plan to High Performance.",
     {.apply_commands = {high_performance_plan_command()},
      .revert_commands = {balanced_plan_command()},
      .tool_state = active_power_plan_state()}},
    {"Disable Xbox Game Bar / Game DVR", "Enable Xbox Game Bar / Game DVR", "Xbox Game Bar / Game DVR",
     "Turns off background game recording that can cost FPS.",
     {.registry = {{Hive::HKCU, std::string(GAME_DVR_PATH), std::string(GAME_DVR_VALUE), 0u, 1u}}}},
};

const std::vector<TweakRedirect> TWEAK_REDIRECTS{
    {"GPU driver optimization", "gpu_tweaks",
     "Vendor-recommended driver settings live on the Graphics Tweaks page, where each one can be applied and "
     "reverted individually."},
    {"Apply gaming BIOS preset", "bios_optimization",
     "BIOS settings are hardware-specific, so Quarvel reads your firmware details on the BIOS Optimization page "
     "and tells you exactly what to change."},
};

const TweakModule* find_module(std::string_view title) {
    for (const auto* list : {&FIX_AND_REPAIR_MODULES, &GAME_BOOST_MODULES}) {
        for (const TweakModule& module : *list) {
            if (module.title == title) return &module;
        }
    }
    return nullptr;
}

}  // namespace quarvel::tweaks
