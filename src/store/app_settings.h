#pragma once

// The program's own small records in ~/.quarvel: the user's preferences
// (settings.json) and the applied-state record (applied.json), the set of changes
// the program applied to Windows and has not reverted since.

#include <filesystem>
#include <set>
#include <string>

#include "store/json_file.h"

namespace quarvel::store {

// ~/.quarvel, under the home folder the platform reports.
std::filesystem::path config_dir();

// After the program removed config_dir() (an uninstall): no record is written
// there again by this process, so nothing brings the folder back while the
// window closes. Saves report failure from then on.
void stop_saving();
bool saving_stopped();

// ---------------------------------------------------------------- preferences

// Every preference of the table (store/preferences.h) with its default, in the
// order they are written.
const Json& default_prefs();
// Written even when remember_settings is false, in this order.
const std::vector<std::string>& always_kept_prefs();

// The defaults, with every known member of settings.json laid over them unchanged
// (whatever its JSON type). Never fails.
Json load_prefs();
bool save_prefs(const Json& prefs);
bool clear_prefs();

// Only false, null, zero and an empty text, list or object count as off.
bool is_auto_admin_enabled();
bool set_auto_admin(bool enable);

// ---------------------------------------------------------------- applied state

// Keys: "tweak:<key>", "net:<key>", "boost:<row title>", "bios:nx_dep",
// "gpu:power_mode:<vendor>", "gpu:<setting key>".
std::set<std::string> load_applied();
// Replaces the record: memory first, then a temporary file of its own moved over
// applied.json. Marks re-read the file under a lock other processes honour, so
// two writers merge.
bool save_applied(const std::set<std::string>& keys);
void mark_applied(const std::string& key);
void mark_reverted(const std::string& key);
bool is_marked_applied(const std::string& key);
// Forgets what this process holds, unsaved changes included, so the next read takes
// the file as another process (the elevated revert-all worker) left it.
void reload_applied();

}  // namespace quarvel::store
