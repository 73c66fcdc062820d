#pragma once

// The current user's own startup entries (the per-user Run key) and switching them
// off and on. Switching off moves the exact command into a key of the program's own,
// so switching on puts back what was there; nothing system-wide is touched, so no
// administrator rights are needed.

#include <string>
#include <vector>

#include "platform/result.h"

namespace quarvel::apps {

// Both under HKCU.
inline constexpr const char* STARTUP_RUN_KEY = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr const char* STARTUP_BACKUP_KEY = R"(Software\Quarvel\DisabledStartupItems)";
// The program's own key, which holds the backup.
inline constexpr const char* OWN_SOFTWARE_KEY = R"(Software\Quarvel)";

struct StartupProgram {
    std::string name;
    std::string command;
    bool enabled = true;

    friend bool operator==(const StartupProgram&, const StartupProgram&) = default;
};

// The live entries and the switched-off ones, ordered by name comparing character
// codes (upper-case letters before lower-case ones). A name in both keys is listed
// once, switched off, with the backup's command. Empty off Windows.
std::vector<StartupProgram> list_startup_programs();

// Writes the command (as REG_SZ) into the key it belongs to, then removes it from
// the other one; a value missing there is fine. (true, "Updated") on success. A
// refused write leaves both keys as they were; a refused removal puts back the
// value just written, so an entry is never in neither key nor silently in both.
platform::Result set_startup_program_enabled(const std::string& name, const std::string& command, bool enable);

// The activity log's line for switching an entry: "Startup app '<name>': enabled" (or disabled).
std::string startup_switch_log_text(const std::string& name, bool enable);

// The entries switched off here (kept in the backup key), in list order.
std::vector<StartupProgram> switched_off_startup_programs();
// Removes the backup key with whatever it still holds, then the program's own key
// above it when nothing else is left there.
platform::Result delete_startup_backup();

}  // namespace quarvel::apps
