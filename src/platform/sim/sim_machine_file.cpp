// The machine file DIR/simulated-pc.json: how a persistent simulated PC is saved
// and read back, so the app and the workers it starts share one machine.
//
// Every process that shares the file saves under one lock (a lock file beside it),
// and merges: what this process changed since it last read or wrote the file goes
// over what is there now, and everything else stays as the other process left it.

#include <chrono>
#include <fstream>

#include "platform/file_lock.h"
#include "platform/replace_patience.h"
#include "platform/sim/sim_parts.h"
#include "platform/sim/sim_tool_text.h"

namespace quarvel::platform::sim {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

constexpr const char* MACHINE_FILE = "simulated-pc.json";
constexpr const char* LOCK_FILE = "simulated-pc.lock";

const char* type_word(RegType type) {
    switch (type) {
        case RegType::Dword: return "DWORD";
        case RegType::Qword: return "QWORD";
        case RegType::Sz: return "SZ";
        case RegType::ExpandSz: return "EXPAND_SZ";
        case RegType::MultiSz: return "MULTI_SZ";
        case RegType::Binary: return "BINARY";
    }
    return "SZ";
}

RegType type_from_word(const std::string& word) {
    for (RegType type : {RegType::Dword, RegType::Qword, RegType::Sz, RegType::ExpandSz, RegType::MultiSz,
                         RegType::Binary}) {
        if (word == type_word(type)) return type;
    }
    return RegType::Sz;
}

ordered_json value_to_json(const RegValue& value) {
    if (auto* number = std::get_if<std::uint64_t>(&value)) return *number;
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    if (auto* list = std::get_if<std::vector<std::string>>(&value)) return *list;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : std::get<Bytes>(value)) {
        hex.push_back(HEX[byte >> 4]);
        hex.push_back(HEX[byte & 15]);
    }
    return hex;
}

RegValue value_from_json(RegType type, const ordered_json& data) {
    switch (type) {
        case RegType::Dword:
        case RegType::Qword: return data.get<std::uint64_t>();
        case RegType::MultiSz: return data.get<std::vector<std::string>>();
        case RegType::Binary: {
            Bytes bytes;
            const auto hex = data.get<std::string>();
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            }
            return bytes;
        }
        default: return data.get<std::string>();
    }
}

// A registry tree as saved lists its values; for merging, values and sub-keys are
// members named by their lower-case names (the registry's own sameness).
ordered_json keyed_tree(const ordered_json& saved) {
    ordered_json values = ordered_json::object();
    for (const auto& v : saved.at("values")) values[ascii_lower(v.at("name").get<std::string>())] = v;
    ordered_json keys = ordered_json::object();
    for (const auto& [name, child] : saved.at("keys").items()) {
        ordered_json key = keyed_tree(child);
        key["name"] = name;
        keys[ascii_lower(name)] = std::move(key);
    }
    return {{"values", std::move(values)}, {"keys", std::move(keys)}};
}

ordered_json saved_tree(const ordered_json& keyed) {
    ordered_json values = ordered_json::array();
    for (const auto& [ignored, v] : keyed.at("values").items()) values.push_back(v);
    ordered_json keys = ordered_json::object();
    for (const auto& [ignored, key] : keyed.at("keys").items()) keys[key.at("name").get<std::string>()] = saved_tree(key);
    return {{"values", std::move(values)}, {"keys", std::move(keys)}};
}

// Three ways: where `ours` differs from `base` (what the file held when this
// process last read or wrote it), ours goes over `disk`; elsewhere disk stays.
// Objects merge member by member; anything else is replaced whole.
ordered_json merge(const ordered_json& disk, const ordered_json& base, const ordered_json& ours) {
    if (ours == base) return disk;
    if (!ours.is_object() || !disk.is_object() || !(base.is_object() || base.is_null())) return ours;
    ordered_json merged = disk;
    if (base.is_object()) {
        for (const auto& [name, ignored] : base.items()) {
            if (!ours.contains(name)) merged.erase(name);
        }
    }
    for (const auto& [name, mine] : ours.items()) {
        const auto before = base.is_object() ? base.find(name) : base.end();
        const bool existed = base.is_object() && before != base.end();
        if (existed && *before == mine) continue;
        const auto there = disk.find(name);
        merged[name] = there == disk.end() ? mine : merge(*there, existed ? *before : ordered_json(), mine);
    }
    return merged;
}

// Every process sharing the machine reads this file, so a reader of another one
// may have it open just as this one replaces it (platform/replace_patience.h).
bool replace_when_free(const fs::path& temp, const fs::path& file) {
    constexpr auto PATIENCE = std::chrono::seconds(2);
    return rename_with_patience(temp, file, PATIENCE).ok;
}

}  // namespace

ordered_json SimPc::Key::to_json() const {
    ordered_json json = ordered_json::object();
    ordered_json vals = ordered_json::array();
    for (const auto& v : values) {
        vals.push_back({{"name", v.name}, {"type", type_word(v.type)}, {"data", value_to_json(v.value)}});
    }
    json["values"] = std::move(vals);
    ordered_json keys = ordered_json::object();
    for (const auto& c : children) keys[c->name] = c->to_json();
    json["keys"] = std::move(keys);
    return json;
}

void SimPc::Key::from_json(const ordered_json& json) {
    const ordered_json stored_values = json.value("values", ordered_json::array());
    for (const auto& v : stored_values) {
        const RegType type = type_from_word(v.value("type", "SZ"));
        values.push_back({v.value("name", ""), type, value_from_json(type, v.at("data"))});
    }
    const ordered_json stored_keys = json.value("keys", ordered_json::object());
    for (const auto& [child_name, child_json] : stored_keys.items()) {
        add_child(child_name)->from_json(child_json);
    }
}

ordered_json& SimPc::state() { return state_; }

void SimPc::changed() {
    if (options_.persistent) save();
}

ordered_json SimPc::snapshot() const {
    return {{"elevated", starts_elevated_},
            {"registry", {{"HKCU", keyed_tree(hkcu_->to_json())}, {"HKLM", keyed_tree(hklm_->to_json())}}},
            {"state", state_}};
}

void SimPc::restore(const ordered_json& snapshot) {
    const auto tree_from = [](const ordered_json& keyed) {
        auto key = std::make_unique<Key>();
        key->from_json(saved_tree(keyed));
        return key;
    };
    auto hkcu = tree_from(snapshot.at("registry").at("HKCU"));
    auto hklm = tree_from(snapshot.at("registry").at("HKLM"));
    starts_elevated_ = snapshot.at("elevated").get<bool>();
    hkcu_ = std::move(hkcu);
    hklm_ = std::move(hklm);
    state_ = snapshot.at("state");
}

std::optional<FileVersion> SimPc::file_version() const { return platform::file_version(dir_ / MACHINE_FILE); }

std::optional<ordered_json> SimPc::read_saved() {
    saved_version_ = file_version();
    std::ifstream in(dir_ / MACHINE_FILE, std::ios::binary);
    if (!in) return std::nullopt;
    const ordered_json json = ordered_json::parse(in, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    // Read back through the registry tree itself, so a member of the wrong kind
    // shows here, and the merge compares like with like.
    try {
        const auto& registry = json.value("registry", ordered_json::object());
        SimPc::Key hkcu;
        SimPc::Key hklm;
        hkcu.from_json(registry.value("HKCU", ordered_json::object()));
        hklm.from_json(registry.value("HKLM", ordered_json::object()));
        return ordered_json{{"elevated", json.value("elevated", true)},
                            {"registry", {{"HKCU", keyed_tree(hkcu.to_json())}, {"HKLM", keyed_tree(hklm.to_json())}}},
                            {"state", json.value("state", ordered_json::object())}};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool SimPc::write_saved(const ordered_json& snapshot) {
    const ordered_json json = {{"elevated", snapshot.at("elevated")},
                               {"registry",
                                {{"HKCU", saved_tree(snapshot.at("registry").at("HKCU"))},
                                 {"HKLM", saved_tree(snapshot.at("registry").at("HKLM"))}}},
                               {"state", snapshot.at("state")}};
    // Each process writes a temporary file of its own, and the rename shows a
    // reader that takes no lock either the old machine or the new one whole.
    const fs::path file = dir_ / MACHINE_FILE;
    const fs::path temp = dir_ / ("simulated-pc." + save_tag_ + ".tmp");
    std::error_code error;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << json.dump(1);
        out.close();
        if (out.fail()) {
            fs::remove(temp, error);
            return false;
        }
    }
    if (!replace_when_free(temp, file)) {
        fs::remove(temp, error);
        return false;
    }
    saved_version_ = file_version();
    return true;
}

void SimPc::save() {
    std::lock_guard guard(mutex_);
    if (!options_.persistent || holding_saves_) return;
    const FileLock lock(dir_ / LOCK_FILE);
    // Untouched since this process read or wrote it: the file holds saved_, and
    // the merge would give this machine as it is.
    std::optional<ordered_json> on_disk;
    const bool untouched = saved_version_ && file_version() == saved_version_;
    if (!untouched) on_disk = read_saved();
    ordered_json merged = snapshot();
    // Nothing changed here either: the file holds this machine already.
    if (untouched && merged == saved_) return;
    if (on_disk) {
        ordered_json ours = std::move(merged);
        merged = merge(*on_disk, saved_, ours);
        if (merged != ours) restore(merged);
    }
    if (write_saved(merged)) {
        saved_ = std::move(merged);
    } else if (on_disk) {
        // The file still holds the other process's machine: what this one changed
        // stays a change against it, and goes in with the next save.
        saved_ = std::move(*on_disk);
    }
}

void SimPc::catch_up() {
    std::lock_guard guard(mutex_);
    if (!options_.persistent || holding_saves_ || file_version() == saved_version_) return;
    const FileLock lock(dir_ / LOCK_FILE);
    auto on_disk = read_saved();
    if (!on_disk || *on_disk == saved_) return;
    restore(merge(*on_disk, saved_, snapshot()));
    saved_ = std::move(*on_disk);
}

void SimPc::load() {
    std::lock_guard guard(mutex_);
    std::optional<ordered_json> on_disk;
    {
        const FileLock lock(dir_ / LOCK_FILE);
        on_disk = read_saved();
    }
    if (on_disk) {
        restore(*on_disk);
        saved_ = std::move(*on_disk);
        elevated_ = starts_elevated_ || options_.started_elevated;
        return;
    }
    // None saved yet, or one that cannot be read back whole (not JSON, or a member
    // of the wrong kind): the machine starts afresh.
    if (options_.default_machine) seed_default_machine(*this);
}

}  // namespace quarvel::platform::sim
