#include "store/app_settings.h"

#include <mutex>
#include <optional>

#include "platform/platform.h"
#include "store/preferences.h"

namespace quarvel::store {

namespace fs = std::filesystem;

fs::path config_dir() { return platform::home_dir() / ".quarvel"; }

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

bool save_prefs(const Json& prefs) {
    if (!prefs.is_object()) return false;
    if (Preferences(prefs).get(REMEMBER_SETTINGS)) return write_json_file(settings_file(), prefs);

    Json kept = {{std::string(REMEMBER_SETTINGS.name), false}};
    for (const auto& key : always_kept_prefs()) {
        const auto member = prefs.find(key);
        kept[key] = member != prefs.end() ? *member : default_prefs()[key];
    }
    return write_json_file(settings_file(), kept);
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

// The record is read from disk once per store folder and then only written; a
// different folder (another home, another simulated PC) reads its own record.
struct AppliedCache {
    fs::path folder;
    std::optional<std::set<std::string>> keys;
};
AppliedCache applied_cache;

std::set<std::string> read_applied_file() {
    std::set<std::string> keys;
    const auto stored = read_json_file(config_dir() / "applied.json");
    if (!stored || !stored->is_array()) return keys;
    for (const auto& element : *stored) {
        keys.insert(element.is_string() ? element.get<std::string>() : element.dump());
    }
    return keys;
}

std::set<std::string>& cached_applied() {
    const fs::path folder = config_dir();
    if (!applied_cache.keys || applied_cache.folder != folder) {
        applied_cache.folder = folder;
        applied_cache.keys = read_applied_file();
    }
    return *applied_cache.keys;
}

}  // namespace

std::set<std::string> load_applied() {
    std::lock_guard guard(applied_lock);
    return cached_applied();
}

bool save_applied(const std::set<std::string>& keys) {
    std::lock_guard guard(applied_lock);
    applied_cache.folder = config_dir();
    applied_cache.keys = keys;
    Json array = Json::array();
    for (const auto& key : keys) array.push_back(key);  // a std::set is already in character-code order
    return write_json_file_atomic(config_dir() / "applied.json", config_dir() / "applied.tmp", array);
}

void mark_applied(const std::string& key) {
    std::lock_guard guard(applied_lock);
    auto keys = load_applied();
    keys.insert(key);
    save_applied(keys);
}

void mark_reverted(const std::string& key) {
    std::lock_guard guard(applied_lock);
    auto keys = load_applied();
    keys.erase(key);
    save_applied(keys);
}

bool is_marked_applied(const std::string& key) { return load_applied().count(key) > 0; }

}  // namespace quarvel::store
