// The machine file DIR/simulated-pc.json: how a persistent simulated PC is saved
// and read back, so the app and the workers it starts share one machine.

#include <fstream>

#include "platform/sim/sim_parts.h"

namespace quarvel::platform::sim {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

constexpr const char* MACHINE_FILE = "simulated-pc.json";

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

void SimPc::save() {
    std::lock_guard guard(mutex_);
    if (!options_.persistent) return;
    ordered_json json = {{"elevated", elevated_},
                         {"registry", {{"HKCU", hkcu_->to_json()}, {"HKLM", hklm_->to_json()}}},
                         {"state", state_}};
    // The app and the workers it starts save the same machine. Each writes a
    // temporary file of its own, so no writer ever adds to another's text, and
    // the rename shows a reader either the old machine or the new one whole.
    const fs::path file = dir_ / MACHINE_FILE;
    const fs::path temp = dir_ / ("simulated-pc." + save_tag_ + ".tmp");
    std::error_code ignored;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << json.dump(1);
        out.close();
        if (out.fail()) {
            fs::remove(temp, ignored);
            return;
        }
    }
    fs::rename(temp, file, ignored);
    if (ignored) fs::remove(temp, ignored);
}

void SimPc::load() {
    std::lock_guard guard(mutex_);
    std::ifstream in(dir_ / MACHINE_FILE, std::ios::binary);
    const ordered_json json = ordered_json::parse(in, nullptr, false);
    // A machine that cannot be read back whole (not JSON, or a member of the wrong
    // kind) starts afresh, as if none had been saved.
    if (json.is_object()) {
        try {
            elevated_ = json.value("elevated", true);
            const auto& registry = json.value("registry", ordered_json::object());
            hkcu_->from_json(registry.value("HKCU", ordered_json::object()));
            hklm_->from_json(registry.value("HKLM", ordered_json::object()));
            state_ = json.value("state", ordered_json::object());
            return;
        } catch (const std::exception&) {
            elevated_ = true;
            hkcu_ = std::make_unique<Key>();
            hklm_ = std::make_unique<Key>();
            state_ = ordered_json::object();
        }
    }
    if (options_.default_machine) seed_default_machine(*this);
}

}  // namespace quarvel::platform::sim
