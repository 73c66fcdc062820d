#pragma once

// The two things the program does about firmware from Windows: the DEP boot policy
// (the one recommendation Windows itself can change) and a restart straight into the
// UEFI firmware settings. Both block on a console tool: call them off the UI thread.
// Neither elevates; without administrator rights they report the tool's refusal.

#include <optional>

#include "platform/result.h"
#include "tweaks/tweak_engine.h"

namespace quarvel::firmware {

using platform::Result;

inline constexpr double BCDEDIT_TIMEOUT = 10;        // seconds
inline constexpr double FIRMWARE_RESTART_TIMEOUT = 8;  // seconds

inline constexpr const char* DEP_APPLIED = "DEP set to AlwaysOn. Restart for it to take effect.";
inline constexpr const char* DEP_REVERTED = "DEP restored to the Windows default (OptIn). Restart to apply.";
inline constexpr const char* FIRMWARE_RESTARTING = "Restarting into firmware settings...";
inline constexpr const char* FIRMWARE_RESTART_REFUSED =
    "Couldn't schedule a firmware restart. This requires UEFI (not legacy BIOS) and running Quarvel as "
    "Administrator.";

// Whether the running boot entry enforces DEP for every process; none when bcdedit
// cannot list it (it needs administrator rights) or off Windows.
std::optional<bool> read_nx_always_on();

// Applied: the running boot entry enforces DEP for every process (nx AlwaysOn);
// revert: back to OptIn, Windows' default. A slow engine: its check runs bcdedit.
tweaks::TweakEngine nx_dep_toggle();

// `shutdown /r /fw /t 0`: on success the machine restarts at once.
Result restart_to_bios();

}  // namespace quarvel::firmware
