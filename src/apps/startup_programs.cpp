#include "apps/startup_programs.h"

#include <algorithm>
#include <optional>

#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::apps {

using platform::Hive;
using platform::Result;

namespace {

// A Run value is a command line; a value of another type is not an entry.
void read_entries(const char* key, bool enabled, std::vector<StartupProgram>& entries) {
    for (const platform::RegEntry& value : platform::reg_values(Hive::HKCU, key)) {
        const auto* command = std::get_if<std::string>(&value.value);
        if (!command) continue;
        // Value names are case-insensitive: "steam" in the backup is the "Steam" of the
        // Run key, and the backup, read last, wins.
        const std::string folded = platform::ascii_lower(value.name);
        std::erase_if(entries, [&](const StartupProgram& entry) { return platform::ascii_lower(entry.name) == folded; });
        entries.push_back({value.name, *command, enabled});
    }
}

}  // namespace

std::vector<StartupProgram> list_startup_programs() {
    std::vector<StartupProgram> entries;
    if (!platform::is_windows()) return entries;
    read_entries(STARTUP_RUN_KEY, true, entries);
    read_entries(STARTUP_BACKUP_KEY, false, entries);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const StartupProgram& a, const StartupProgram& b) { return a.name < b.name; });
    return entries;
}

Result set_startup_program_enabled(const std::string& name, const std::string& command, bool enable) {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    const char* to = enable ? STARTUP_RUN_KEY : STARTUP_BACKUP_KEY;
    const char* from = enable ? STARTUP_BACKUP_KEY : STARTUP_RUN_KEY;

    const std::optional<platform::RegEntry> before = platform::reg_read_entry(Hive::HKCU, to, name);
    const Result written = platform::reg_write(Hive::HKCU, to, name, command, "SZ");
    if (!written.ok) return {false, written.message};

    const Result removed = platform::reg_delete(Hive::HKCU, from, name);
    if (!removed.ok) {
        // The entry stays where it was; the copy just written goes again.
        if (before) {
            platform::reg_write_typed(Hive::HKCU, to, before->name, before->type, before->value);
        } else {
            platform::reg_delete(Hive::HKCU, to, name);
        }
        return {false, removed.message};
    }
    return {true, "Updated"};
}

std::string startup_switch_log_text(const std::string& name, bool enable) {
    return "Startup app '" + name + "': " + (enable ? "enabled" : "disabled");
}

std::vector<StartupProgram> switched_off_startup_programs() {
    std::vector<StartupProgram> entries = list_startup_programs();
    std::erase_if(entries, [](const StartupProgram& entry) { return entry.enabled; });
    return entries;
}

Result delete_startup_backup() {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    const Result removed = platform::reg_delete_key(Hive::HKCU, STARTUP_BACKUP_KEY);
    if (!removed.ok) return removed;
    if (platform::reg_sub_keys(Hive::HKCU, OWN_SOFTWARE_KEY).empty() &&
        platform::reg_values(Hive::HKCU, OWN_SOFTWARE_KEY).empty()) {
        platform::reg_delete_key(Hive::HKCU, OWN_SOFTWARE_KEY);
    }
    return {true, ""};
}

}  // namespace quarvel::apps
