#include "store/app_settings.h"

#include <functional>
#include <mutex>
#include <optional>

#include "platform/file_lock.h"
#include "platform/platform.h"
#include "store/preferences.h"

namespace quarvel::store {

namespace fs = std::filesystem;

fs::path config_dir() { return platform::home_dir() / ".quarvel"; }

void stop_saving() { stop_writing_under(config_dir()); }

bool saving_stopped() { return writing_stopped_under(config_dir()); }

namespace {

fs::path settings_file() { return config_dir() / "settings.json"; }

}  // namespace

// ---------------------------------------------------------------- preferences

const Json& default_prefs() {
    static const Json defaults = Preferences().json();
    return defaults;
}

const std::vector<std::string>& always_kept_prefs() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> kept;
        for (const auto& pref : PREFERENCES) {
            std::visit([&](const auto& known) {
                if (known.always_kept) kept.emplace_back(known.name);
            }, pref);
        }
        return kept;
    }();
    return keys;
}

Json load_prefs() {
    Json prefs = default_prefs();
    const auto stored = read_json_file(settings_file());
    if (!stored || !stored->is_object()) return prefs;
    for (auto& [key, value] : prefs.items()) {
        if (auto member = stored->find(key); member != stored->end()) value = *member;
    }
    return prefs;
}

namespace {

bool is_object(const Json& json) { return json.is_object(); }
bool is_array(const Json& json) { return json.is_array(); }

bool write_prefs(const Json& prefs) {
    set_aside_if_damaged(settings_file(), is_object);
    return write_json_file_atomic(settings_file(), prefs);
}

}  // namespace

bool save_prefs(const Json& prefs) {
    if (!prefs.is_object() || saving_stopped()) return false;
    if (Preferences(prefs).get(REMEMBER_SETTINGS)) return write_prefs(prefs);

    Json kept = {{std::string(REMEMBER_SETTINGS.name), false}};
    for (const auto& key : always_kept_prefs()) {
        const auto member = prefs.find(key);
        kept[key] = member != prefs.end() ? *member : default_prefs()[key];
    }
    return write_prefs(kept);
}

bool clear_prefs() {
    std::error_code error;
    fs::remove(settings_file(), error);
    return !error;
}

bool is_auto_admin_enabled() {
    // Judged by its own rule rather than read as a bool: a 0 or "" written by hand
    // switches it off too.
    const Json value = load_prefs()[std::string(AUTO_ADMIN.name)];
    if (value.is_null() || value == false) return false;
    if (value.is_number()) return value != 0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return true;
}

bool set_auto_admin(bool enable) {
    Preferences prefs(load_prefs());
    prefs.set(AUTO_ADMIN, enable);
    return save_prefs(prefs.json());
}

// ---------------------------------------------------------------- applied state

namespace {

std::recursive_mutex applied_lock;

fs::path applied_file() { return config_dir() / "applied.json"; }

// Held around every read-change-save of the record, by every process that
// writes it: the app, its workers and other copies of it.
fs::path applied_lock_file() { return config_dir() / "applied.lock"; }

// The record as last read or written by this process, with the version of the
// file it matches: a file another process replaced since is read again. A set
// whose save failed stays in memory (unsaved) until a save succeeds.
struct AppliedCache {
    fs::path folder;
    std::optional<std::set<std::string>> keys;
    std::optional<platform::FileVersion> version;
    bool unsaved = false;
};
AppliedCache applied_cache;

std::set<std::string> read_applied_file() {
    std::set<std::string> keys;
    const auto stored = read_json_file(applied_file());
    if (!stored || !stored->is_array()) return keys;
    for (const auto& element : *stored) {
        keys.insert(element.is_string() ? element.get<std::string>() : element.dump());
    }
    return keys;
}

std::set<std::string>& cached_applied() {
    const fs::path folder = config_dir();
    const bool other_folder = !applied_cache.keys || applied_cache.folder != folder;
    if (other_folder || (!applied_cache.unsaved && platform::file_version(applied_file()) != applied_cache.version)) {
        applied_cache.folder = folder;
        applied_cache.unsaved = false;
        // The version first: a replacement landing in between is read next time.
        applied_cache.version = platform::file_version(applied_file());
        applied_cache.keys = read_applied_file();
    }
    return *applied_cache.keys;
}

// Writes the set under the lock the caller holds.
bool write_applied(const std::set<std::string>& keys) {
    applied_cache.folder = config_dir();
    applied_cache.keys = keys;
    Json array = Json::array();
    for (const auto& key : keys) array.push_back(key);  // a std::set is already in character-code order
    set_aside_if_damaged(applied_file(), is_array);
    const bool saved = write_json_file_atomic(applied_file(), array);
    applied_cache.unsaved = !saved;
    applied_cache.version = platform::file_version(applied_file());
    return saved;
}

// One change to the record, made on what is on disk now, so a change another
// process saved meanwhile is kept rather than written over.
void change_applied(const std::function<void(std::set<std::string>&)>& change) {
    std::lock_guard guard(applied_lock);
    // Neither the folder nor the lock file may come back once saving stopped.
    if (saving_stopped()) return;
    std::error_code error;
    fs::create_directories(config_dir(), error);
    const platform::FileLock across_processes(applied_lock_file());
    // Under the lock the file holds what every other writer finished, so it is
    // read again rather than trusted to its version: on Windows a write time on
    // the system's coarse clock and an equal size can make another process's
    // record look like the one cached here. An unsaved set is kept as it is.
    if (!applied_cache.unsaved) applied_cache.keys.reset();
    auto keys = cached_applied();
    change(keys);
    write_applied(keys);
}

}  // namespace

std::set<std::string> load_applied() {
    std::lock_guard guard(applied_lock);
    return cached_applied();
}

bool save_applied(const std::set<std::string>& keys) {
    std::lock_guard guard(applied_lock);
    if (saving_stopped()) return false;
    std::error_code error;
    fs::create_directories(config_dir(), error);
    const platform::FileLock across_processes(applied_lock_file());
    return write_applied(keys);
}

void mark_applied(const std::string& key) {
    change_applied([&](std::set<std::string>& keys) { keys.insert(key); });
}

void mark_reverted(const std::string& key) {
    change_applied([&](std::set<std::string>& keys) { keys.erase(key); });
}

bool is_marked_applied(const std::string& key) { return load_applied().count(key) > 0; }

void reload_applied() {
    std::lock_guard guard(applied_lock);
    applied_cache = {};
}

}  // namespace quarvel::store
