#include "tweaks/change_journal.h"

#include <algorithm>
#include <mutex>

#include "platform/file_lock.h"
#include "platform/platform.h"
#include "store/app_settings.h"
#include "store/json_file.h"
#include "tweaks/tool_output.h"
#include "tweaks/tweak_engine.h"

namespace quarvel::tweaks {

namespace {

namespace fs = std::filesystem;
using platform::RegEntry;
using platform::RegStatus;
using platform::RegType;
using platform::RegValue;
using store::Json;

constexpr const char* RESTORED = "Restored the settings you had before.";

fs::path journal_file() { return store::config_dir() / "journal.json"; }
// Held around every read-change-save of the journal, by every process that writes it.
fs::path journal_lock_file() { return store::config_dir() / "journal.lock"; }

std::mutex journal_lock;

// The lock file's folder, made first; a folder that cannot be made gives no lock
// and the journal's own write fails after it.
fs::path made_lock_file() {
    std::error_code error;
    fs::create_directories(store::config_dir(), error);
    return journal_lock_file();
}

// This process's threads and the other processes, in that order.
struct JournalLock {
    std::lock_guard<std::mutex> here{journal_lock};
    platform::FileLock across_processes{made_lock_file()};
};

bool is_object(const Json& json) { return json.is_object(); }

Json read_journal() {
    auto stored = store::read_json_file(journal_file());
    if (!stored || !stored->is_object()) return Json::object();
    return std::move(*stored);
}

bool write_journal(const Json& journal) {
    store::set_aside_if_damaged(journal_file(), is_object);
    return store::write_json_file_atomic(journal_file(), journal);
}

// ---------------------------------------------------------------- values as JSON

const char* hive_word(Hive hive) { return hive == Hive::HKLM ? "HKLM" : "HKCU"; }
Hive hive_of(const Json& word) { return word == "HKLM" ? Hive::HKLM : Hive::HKCU; }

constexpr std::pair<RegType, const char*> TYPE_WORDS[] = {
    {RegType::Dword, "DWORD"},        {RegType::Qword, "QWORD"},       {RegType::Sz, "SZ"},
    {RegType::ExpandSz, "EXPAND_SZ"}, {RegType::MultiSz, "MULTI_SZ"}, {RegType::Binary, "BINARY"},
};

const char* type_word(RegType type) {
    for (const auto& [known, word] : TYPE_WORDS) {
        if (known == type) return word;
    }
    return "SZ";
}

std::optional<RegType> type_of(const Json& word) {
    for (const auto& [type, known] : TYPE_WORDS) {
        if (word == known) return type;
    }
    return std::nullopt;
}

Json data_of(const RegValue& value) {
    if (const auto* bytes = std::get_if<platform::Bytes>(&value)) {
        Json list = Json::array();
        for (const std::uint8_t byte : *bytes) list.push_back(byte);
        return list;
    }
    return std::visit([](const auto& v) { return Json(v); }, value);
}

std::optional<RegValue> value_of(RegType type, const Json& data) {
    try {
        switch (type) {
            case RegType::Dword:
            case RegType::Qword: return data.get<std::uint64_t>();
            case RegType::Sz:
            case RegType::ExpandSz: return data.get<std::string>();
            case RegType::MultiSz: return data.get<std::vector<std::string>>();
            case RegType::Binary: return data.get<platform::Bytes>();
        }
    } catch (const Json::exception&) {
        // A hand-edited entry of the wrong shape: not usable.
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- what is there now

// The value now, or that it is absent; nothing when it cannot be read.
std::optional<Json> prior_value(Hive hive, const std::string& path, const std::string& name) {
    Json kept{{"hive", hive_word(hive)}, {"path", path}, {"name", name}};
    const RegStatus key = platform::reg_probe_key(hive, path).status;
    if (key == RegStatus::NotFound) return kept;  // absent, key and all
    if (key != RegStatus::Ok) return std::nullopt;
    kept["key_existed"] = true;
    if (const auto entry = platform::reg_read_entry(hive, path, name)) {
        kept["type"] = type_word(entry->type);
        kept["data"] = data_of(entry->value);
    }
    return kept;
}

// The sub key the change finds when it runs, found once per use of the footprint
// (finding it starts console tools).
class FoundSubKey {
public:
    explicit FoundSubKey(const TweakFootprint& touches) : touches_(touches) {}
    const std::optional<std::string>& path() {
        if (!looked_) found_ = touches_.find_sub_key ? (*touches_.find_sub_key)() : std::nullopt;
        looked_ = true;
        return found_;
    }

private:
    const TweakFootprint& touches_;
    bool looked_ = false;
    std::optional<std::string> found_;
};

bool is_direct_sub_key(const std::string& path, const std::string& parent) {
    const std::string prefix = parent + "\\";
    return path.size() > prefix.size() && path.starts_with(prefix) &&
           path.find('\\', prefix.size()) == std::string::npos;
}

// Every value the footprint writes, where it sits now; nothing when one of them
// cannot be read or its place is not known before the change runs.
std::optional<Json> prior_values(const TweakFootprint& touches) {
    Json values = Json::array();
    FoundSubKey found(touches);
    const auto keep = [&](Hive hive, const std::string& path, const std::string& name) {
        auto prior = prior_value(hive, path, name);
        if (prior) values.push_back(std::move(*prior));
        return prior.has_value();
    };
    for (const auto& value : touches.registry) {
        if (value.scope == TweakFootprint::Scope::key) {
            if (!keep(value.hive, value.path, value.name)) return std::nullopt;
            continue;
        }
        if (value.scope == TweakFootprint::Scope::found_sub_key) {
            const auto& path = found.path();
            if (!path || !is_direct_sub_key(*path, value.path) || !keep(value.hive, *path, value.name)) {
                return std::nullopt;
            }
            continue;
        }
        if (platform::reg_probe_key(value.hive, value.path).status != RegStatus::Ok) return std::nullopt;
        for (const auto& sub_key : platform::reg_sub_keys(value.hive, value.path)) {
            if (!keep(value.hive, value.path + "\\" + sub_key, value.name)) return std::nullopt;
        }
    }
    return values;
}

std::optional<Json> prior_services(const TweakFootprint& touches) {
    Json services = Json::array();
    for (const auto& service : touches.services) {
        const auto start = service_start_word(service.name);
        if (!start) return std::nullopt;
        services.push_back({{"name", service.name}, {"start", *start}});
    }
    return services;
}

bool keeps_tool_state(const TweakFootprint& touches) {
    return touches.tool_state && touches.tool_state->read && touches.tool_state->restore;
}

// Everything the entry would keep, or nothing when the change cannot have one.
std::optional<Json> prior_state(const TweakFootprint& touches) {
    if (touches.registry.empty() && touches.services.empty() && !keeps_tool_state(touches)) return std::nullopt;
    Json entry = Json::object();
    auto values = prior_values(touches);
    if (!values) return std::nullopt;
    if (!values->empty()) entry["values"] = std::move(*values);
    auto services = prior_services(touches);
    if (!services) return std::nullopt;
    if (!services->empty()) entry["services"] = std::move(*services);
    if (keeps_tool_state(touches)) {
        const auto state = touches.tool_state->read();
        if (!state) return std::nullopt;
        entry["tool_state"] = *state;
    }
    return entry;
}

// ---------------------------------------------------------------- putting it back

// The footprint's value that a kept one belongs to, or nullptr. A value in a found
// sub key is bounded here to the sub keys of its parent; whether it is the one the
// change finds now is asked when the entry is used.
const TweakFootprint::Value* described(const TweakFootprint& touches, Hive hive, const std::string& path,
                                       const std::string& name) {
    for (const auto& value : touches.registry) {
        if (value.hive != hive || value.name != name) continue;
        if (value.scope == TweakFootprint::Scope::key && path == value.path) return &value;
        if (value.scope != TweakFootprint::Scope::key && is_direct_sub_key(path, value.path)) return &value;
    }
    return nullptr;
}

// A kept value, when it is one of the change's own: the journal sits in a folder
// the user's programs can write and the elevated worker restores from it, so an
// entry never names a place the change itself does not write.
std::optional<KeptValue> kept_value(const Json& kept, const TweakFootprint& touches) {
    try {
        KeptValue value{hive_of(kept.at("hive")), kept.at("path").get<std::string>(), kept.at("name").get<std::string>(),
                        kept.value("key_existed", false), std::nullopt};
        const TweakFootprint::Value* own = described(touches, value.hive, value.path, value.name);
        if (!own) return std::nullopt;
        value.key_is_the_setting = own->key_is_the_setting;
        if (kept.contains("type")) {
            const auto type = type_of(kept["type"]);
            if (!type) return std::nullopt;
            auto data = value_of(*type, kept.at("data"));
            if (!data) return std::nullopt;
            value.value = std::pair{*type, std::move(*data)};
        }
        return value;
    } catch (const Json::exception&) {
        return std::nullopt;  // not an entry this program wrote
    }
}

// The kept services, each one of the change's own with a start type sc knows.
std::optional<std::vector<TweakFootprint::Service>> kept_services(const Json& entry, const TweakFootprint& touches) {
    static constexpr std::string_view START_WORDS[] = {"boot", "system", "auto", "delayed-auto", "demand", "disabled"};
    std::vector<TweakFootprint::Service> services;
    try {
        for (const Json& kept : entry.value("services", Json::array())) {
            const std::string name = kept.at("name").get<std::string>();
            const std::string start = kept.at("start").get<std::string>();
            const bool ours = std::any_of(touches.services.begin(), touches.services.end(),
                                          [&](const auto& service) { return service.name == name; });
            if (!ours || std::find(std::begin(START_WORDS), std::end(START_WORDS), start) == std::end(START_WORDS)) {
                return std::nullopt;
            }
            services.push_back({name, {}, start});
        }
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return services;
}

std::string location(const KeptValue& value) { return std::string(hive_word(value.hive)) + "\\" + value.path; }

Result restore(const KeptValue& value) {
    // A key whose presence is the setting and that was not there goes again.
    if (value.key_is_the_setting && !value.key_existed) return platform::reg_delete_key(value.hive, value.path);
    if (!value.value) return platform::reg_delete(value.hive, value.path, value.name);
    return platform::reg_write_typed(value.hive, value.path, value.name, value.value->first, value.value->second);
}

// Why the entry cannot be used, or empty when it can.
std::string unusable_because(const std::vector<KeptValue>& values, const TweakFootprint& touches) {
    FoundSubKey found(touches);
    for (const KeptValue& value : values) {
        // A key that held a value and is gone now was removed by Windows or a
        // driver: writing the value back would make up a key nobody uses.
        if (value.key_existed && platform::reg_probe_key(value.hive, value.path).status == RegStatus::NotFound) {
            return "The saved previous value could not be restored because " + location(value) +
                   " no longer exists; reverting to the Windows default instead.";
        }
        // A sub key found when the change runs must be the one it finds now (the
        // card may have been replaced since).
        const auto* own = described(touches, value.hive, value.path, value.name);
        if (own->scope == TweakFootprint::Scope::found_sub_key && found.path() != value.path) {
            return "The saved previous value could not be restored because " + location(value) +
                   " is no longer the key the change writes; reverting to the Windows default instead.";
        }
    }
    return {};
}

bool same(const KeptValue& kept, const TweakFootprint::Value& own) {
    // The own revert deletes such a key with everything in it: it leaves only what
    // a key that was not there gives.
    if (own.key_is_the_setting) return !kept.key_existed;
    const std::optional<TweakValue>& reverted = own.reverted;
    if (!kept.value || !reverted) return !kept.value && !reverted;
    const auto& [type, value] = *kept.value;
    if (const auto* number = std::get_if<std::uint32_t>(&*reverted)) {
        return type == RegType::Dword && value == RegValue(std::uint64_t{*number});
    }
    return type == RegType::Sz && value == RegValue(std::get<std::string>(*reverted));
}

// An entry read and checked against the change: what a revert through it puts back.
struct KeptEntry {
    std::vector<KeptValue> values;
    std::vector<TweakFootprint::Service> services;
    std::optional<std::string> tool_state;
};

// Whether the entry keeps just what the change's own revert leaves: then the own
// revert runs, with its own words.
bool keeps_the_reverted_state(const KeptEntry& entry, const TweakFootprint& touches) {
    for (const KeptValue& value : entry.values) {
        if (!same(value, *described(touches, value.hive, value.path, value.name))) return false;
    }
    for (const auto& service : entry.services) {
        const auto own = std::find_if(touches.services.begin(), touches.services.end(),
                                      [&](const auto& s) { return s.name == service.name; });
        if (service.reverted_start != own->reverted_start) return false;
    }
    return !entry.tool_state || *entry.tool_state == touches.tool_state->reverted;
}

JournalRevert restore_entry(const KeptEntry& entry, const TweakFootprint& touches) {
    for (const KeptValue& value : entry.values) {
        const Result restored = restore(value);
        if (!restored.ok) return {Result{false, message_or(restored, "Failed to revert.")}};
    }
    for (const auto& service : entry.services) {
        const Result config = platform::run_cmd({"sc", "config", service.name, "start=", service.reverted_start}, 10);
        if (!config.ok) return {Result{false, message_or(config, platform::NEEDS_ADMIN)}};
    }
    if (entry.tool_state) {
        const Result restored = touches.tool_state->restore(*entry.tool_state);
        // What the user had may be gone for good (a power plan they deleted since):
        // the own revert still gets the change out of the way.
        if (!restored.ok) {
            return {std::nullopt, true,
                    "Could not switch back to what you had before (" + message_or(restored, "Failed to revert.") +
                        "); reverting to the Windows default instead."};
        }
    }
    return {Result{true, RESTORED}};
}

std::optional<Json> entry_of(const std::string& record_key) {
    const JournalLock lock;
    const Json journal = read_journal();
    const auto found = journal.find(record_key);
    if (found == journal.end() || !found->is_object()) return std::nullopt;
    return *found;
}

// The entry of `record_key` as a revert uses it; or, when it has none to use, what
// the revert does instead (nothing set: there is no entry).
struct UsableEntry {
    std::optional<KeptEntry> kept;
    JournalRevert instead;
};

UsableEntry usable_entry(const std::string& record_key, const TweakFootprint& touches) {
    const auto entry = entry_of(record_key);
    if (!entry) return {};
    const UsableEntry damaged{
        std::nullopt,
        {std::nullopt, true, "The saved previous values are damaged; reverting to the Windows default instead."}};
    KeptEntry kept;
    const Json kept_values = entry->value("values", Json::array());
    if (!kept_values.is_array()) return damaged;
    for (const Json& value : kept_values) {
        auto checked = kept_value(value, touches);
        if (!checked) return damaged;
        kept.values.push_back(std::move(*checked));
    }
    auto services = kept_services(*entry, touches);
    if (!services) return damaged;
    kept.services = std::move(*services);
    if (const auto state = entry->find("tool_state"); state != entry->end()) {
        if (!state->is_string() || !keeps_tool_state(touches)) return damaged;
        kept.tool_state = state->get<std::string>();
    }
    if (std::string why = unusable_because(kept.values, touches); !why.empty()) {
        return {std::nullopt, {std::nullopt, true, std::move(why)}};
    }
    if (keeps_the_reverted_state(kept, touches)) return {std::nullopt, {std::nullopt, true, {}}};
    return {std::move(kept), {}};
}

}  // namespace

bool journal_before_apply(const std::string& record_key, const TweakFootprint& touches) {
    if (has_journal_entry(record_key)) return false;
    // Read outside the lock: a service or tool read takes seconds.
    auto entry = prior_state(touches);
    if (!entry) return false;
    const JournalLock lock;
    Json journal = read_journal();
    if (journal.contains(record_key)) return false;  // another writer was first
    journal[record_key] = std::move(*entry);
    return write_journal(journal);
}

void journal_after_failed_apply(const std::string& record_key, const TweakFootprint& touches, bool made_entry) {
    if (!made_entry) return;
    const auto now = prior_state(touches);
    const JournalLock lock;
    Json journal = read_journal();
    const auto found = journal.find(record_key);
    if (found == journal.end() || !now || *found != *now) return;
    journal.erase(found);
    write_journal(journal);
}

JournalRevert revert_from_journal(const std::string& record_key, const TweakFootprint& touches) {
    UsableEntry entry = usable_entry(record_key, touches);
    if (!entry.kept) return entry.instead;
    JournalRevert restored = restore_entry(*entry.kept, touches);
    if (restored.result && restored.result->ok) drop_journal_entry(record_key);
    return restored;
}

std::optional<JournalRestore> planned_journal_revert(const std::string& record_key, const TweakFootprint& touches) {
    UsableEntry entry = usable_entry(record_key, touches);
    if (!entry.kept) return std::nullopt;
    JournalRestore plan{std::move(entry.kept->values), std::move(entry.kept->services), {}};
    if (entry.kept->tool_state) {
        // A state the restore refuses ends in the own revert, as the revert itself would.
        auto commands = touches.tool_state->restore_commands ? touches.tool_state->restore_commands(*entry.kept->tool_state)
                                                             : std::nullopt;
        if (!commands) return std::nullopt;
        plan.commands = std::move(*commands);
    }
    return plan;
}

bool has_journal_entry(const std::string& record_key) { return entry_of(record_key).has_value(); }

void drop_journal_entry(const std::string& record_key) {
    const JournalLock lock;
    Json journal = read_journal();
    if (journal.erase(record_key) > 0) write_journal(journal);
}

}  // namespace quarvel::tweaks
