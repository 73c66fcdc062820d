#pragma once

// How the program fits into Windows as a program of its own: whether it starts by
// itself at sign-in, whether it counts as running elevated, and removing itself.
//
// Launch at startup has two routes because neither covers both cases: Windows
// does not start a program that needs elevation from the per-user Run key, so a
// copy that runs elevated registers a logon task with the highest privileges
// (which starts it without a prompt), and any other copy writes the Run value.
// Only one of the two is left in place after switching on, neither after off.
//
// Blocking: each schtasks run may take up to its time limit (10 or 15 s), so
// callers other than a worker thread must not wait on these. Nothing here keeps
// state between calls; every platform error becomes false or a result.

#include <string>

#include "platform/result.h"

namespace quarvel::store {

// Under HKEY_CURRENT_USER.
inline constexpr const char* RUN_KEY = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr const char* APP_RUN_NAME = "Quarvel";
inline constexpr const char* TASK_NAME = "Quarvel Startup";
// Windows' per-program compatibility flags, each value named by a program's full path.
inline constexpr const char* LAYERS_KEY = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers)";
inline constexpr const char* RUN_AS_ADMIN_MARK = "RUNASADMIN";
// The installer's own uninstaller, beside the executable.
inline constexpr const char* UNINSTALLER_NAME = "unins000.exe";
inline constexpr const char* REMOVAL_SCRIPT_NAME = "quarvel_uninstall.bat";

inline constexpr const char* STARTUP_OFF = "Quarvel will no longer launch automatically.";
inline constexpr const char* STARTUP_ON_ELEVATED = "Quarvel will launch elevated when you sign in to Windows.";
inline constexpr const char* STARTUP_ON = "Quarvel will launch when you sign in to Windows.";
inline constexpr const char* STARTUP_NOT_CREATED = "Could not create the startup entry.";
inline constexpr const char* STARTUP_NOT_REMOVED = "Could not remove the startup entry.";
// A task made by an elevated copy outlives what an unelevated copy may delete.
inline constexpr const char* STARTUP_TASK_NEEDS_ADMIN =
    "The elevated startup task could not be removed. Needs administrator rights \xE2\x80\x94 use Settings > "
    "Restart as Admin.";

// The running executable's absolute path in double quotes: what the Run value
// holds and the task runs.
std::string launch_target();

// The task or the Run value is there; false off Windows.
bool is_launch_at_startup_enabled();
// Off removes both entries and then looks again: an entry still there is a
// failure, never reported as done.
platform::Result set_launch_at_startup(bool enable);

// Whether the program runs elevated and so needs the task route: automatic
// elevation on, or the executable's compatibility value holding RUNASADMIN (in any
// letter case). False off Windows.
bool is_run_as_admin_enabled();

// Removes what the program itself created (startup entry, compatibility value,
// the backup key of switched-off startup apps, ~/.quarvel) and then the program:
// through the installer's uninstaller when it is there, else a removal script
// that waits for this process to end. Tweaks applied to Windows stay. Saving to
// the store stops for good before ~/.quarvel goes. (true, "Uninstalled: <what was
// done>.") on Windows, whatever could not be done named or left out.
platform::Result uninstall_quarvel(bool remove_exe = true);

// ---- the steps, for the page and the tests
bool task_exists();
bool create_task();
// The schtasks result; whether the task went is for task_exists to say.
platform::Result delete_task();
bool run_key_exists();
bool set_run_key(bool enable);

}  // namespace quarvel::store
