#pragma once

// The reversible-tweak model: every change the program makes to Windows and can take
// back is a triple of operations (check, apply, revert) made by one of the factories
// below. The triples hold only the arguments they were made with, so they may be
// called from any thread. Recording a change as applied is the caller's job.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/result.h"
#include "platform/system.h"
#include "tweaks/tweak_footprint.h"

namespace quarvel::tweaks {

using platform::Hive;
using platform::Result;

struct TweakEngine {
    // Reads the live system: is the tweak's target state in force? Never reports an
    // error; anything unreadable reads as not applied.
    std::function<bool()> is_applied;
    // Puts the target state in force. ok means Windows now holds it.
    std::function<Result()> apply;
    // Restores the Windows default this engine knows.
    std::function<Result()> revert;
    // is_applied starts a console tool: never call it on the UI thread.
    bool slow = false;
    // What apply and revert touch.
    TweakFootprint touches;
};

// One value a registry tweak owns. `off` is what revert writes; without one, revert
// deletes the value, because its absence is what restores Windows' default.
struct RegistryEntry {
    Hive hive = Hive::HKCU;
    std::string path;
    std::string name;
    TweakValue on;
    std::optional<TweakValue> off;
};

// The `off` of an entry whose revert deletes the value.
inline constexpr std::nullopt_t DELETE_ON_REVERT = std::nullopt;

// One registry value.
TweakEngine make_reg_toggle(RegistryEntry entry);

// Several values applied and reverted together, in list order, stopping at the first
// failure (what was written before it stays written). Applied only when every entry
// holds its `on` value.
TweakEngine make_reg_multi_toggle(std::vector<RegistryEntry> entries);

// A Windows service switched between Disabled (applied) and Manual start, through `sc`.
TweakEngine make_service_toggle(std::string service_name);

// The word `sc config <service> start=` takes for the service's start type now
// ("auto", "delayed-auto", "demand", "disabled", "boot", "system"), or nothing when
// `sc qc` cannot tell.
std::optional<std::string> service_start_word(const std::string& service);

// The active power plan as the journal keeps it: read through `powercfg
// /getactivescheme`, put back with `powercfg /setactive`.
std::shared_ptr<const TweakFootprint::ToolState> active_power_plan_state();

// A new power plan copied from Balanced, renamed and made active.
TweakEngine general_tweak_custom_powerplan();

// The minimum number of unparked cores of the active plan set to 100 %.
TweakEngine general_tweak_core_parking();

// The Windows 10 style context menu on Windows 11.
TweakEngine general_tweak_classic_context_menu();

// Pointer acceleration off (the three mouse values of the control panel).
TweakEngine general_tweak_mouse_acceleration();

// The `Flags` text of one accessibility feature under Control Panel\Accessibility.
// off_flags turns the feature and its shortcut off; on_flags is Windows' usual default.
TweakEngine make_accessibility_toggle(std::string sub_key, std::string off_flags, std::string on_flags,
                                      std::string label);

// Windows' built-in Balanced power scheme.
inline constexpr const char* POWERCFG_BALANCED_GUID = "381b4222-f694-41f0-9685-ff5bb260df2e";

// Under HKCU; the key's presence is what switches Explorer to the classic menu.
inline constexpr const char* CLASSIC_MENU_CLSID_PATH =
    "SOFTWARE\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32";

}  // namespace quarvel::tweaks
