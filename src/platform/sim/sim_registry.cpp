// The simulated registry: a tree of keys with typed values, the seam's Registry on
// top of it, and the SimPc calls with which tests seed and inspect it.

#include <algorithm>

#include "platform/registry_values.h"
#include "platform/sim/sim_parts.h"
#include "platform/sim/sim_tool_text.h"

namespace quarvel::platform::sim {

namespace {

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

std::string hive_name(Hive hive) { return hive == Hive::HKCU ? "HKCU" : "HKLM"; }

std::string refusal_key(Hive hive, const std::string& path) {
    std::string key = hive_name(hive);
    for (const auto& part : split_path(path)) {
        key += '\\';
        key += ascii_lower(part);
    }
    return key;
}

}  // namespace

// ---------------------------------------------------------------- the tree

SimPc::Key* SimPc::Key::child(const std::string& child_name) {
    const auto wanted = ascii_lower(child_name);
    for (auto& c : children) {
        if (ascii_lower(c->name) == wanted) return c.get();
    }
    return nullptr;
}

SimPc::Key* SimPc::Key::add_child(const std::string& child_name) {
    if (Key* existing = child(child_name)) return existing;
    auto key = std::make_unique<Key>();
    key->name = child_name;
    const auto wanted = ascii_lower(child_name);
    auto at = std::find_if(children.begin(), children.end(),
                           [&](const auto& c) { return ascii_lower(c->name) > wanted; });
    return children.insert(at, std::move(key))->get();
}

RegEntry* SimPc::Key::value(const std::string& value_name) {
    const auto wanted = ascii_lower(value_name);
    for (auto& v : values) {
        if (ascii_lower(v.name) == wanted) return &v;
    }
    return nullptr;
}

// ---------------------------------------------------------------- the seam's part

// Reads through the seam first take in what another process saved to a shared
// machine meanwhile. The SimPc calls below do not: handlers use them while they
// hold on to the machine's state.

std::optional<RegEntry> SimRegistry::read(Hive hive, const std::string& path, const std::string& name) {
    std::lock_guard guard(pc_.mutex_);
    pc_.catch_up();
    if (pc_.refused(hive, path)) return std::nullopt;
    SimPc::Key* key = pc_.find_key(hive, path);
    if (!key) return std::nullopt;
    RegEntry* entry = key->value(name);
    if (!entry) return std::nullopt;
    // Windows answers a read under the name it was asked by, whatever its case.
    return RegEntry{name, entry->type, entry->value};
}

RegOutcome SimRegistry::write(Hive hive, const std::string& path, const std::string& name, RegType type,
                              const RegValue& value) {
    std::lock_guard guard(pc_.mutex_);
    if (auto refusal = write_refusal(hive, path)) return *refusal;
    if (std::string problem = reg_value_problem(type, value); !problem.empty()) return {RegStatus::Error, problem};
    SimPc::Key* key = pc_.make_key(hive, path);
    if (RegEntry* entry = key->value(name)) {
        entry->type = type;
        entry->value = value;
    } else {
        key->values.push_back({name, type, value});
    }
    pc_.changed();
    return {};
}

RegOutcome SimRegistry::write_existing(Hive hive, const std::string& path, const std::string& name, RegType type,
                                       const RegValue& value) {
    std::lock_guard guard(pc_.mutex_);
    if (auto refusal = write_refusal(hive, path)) return *refusal;
    if (!pc_.find_key(hive, path)) return {RegStatus::NotFound, "The system cannot find the file specified."};
    return write(hive, path, name, type, value);
}

RegOutcome SimRegistry::delete_value(Hive hive, const std::string& path, const std::string& name) {
    std::lock_guard guard(pc_.mutex_);
    if (auto refusal = write_refusal(hive, path)) return *refusal;
    SimPc::Key* key = pc_.find_key(hive, path);
    if (!key || !key->value(name)) return {RegStatus::NotFound, "The system cannot find the file specified."};
    const auto wanted = ascii_lower(name);
    std::erase_if(key->values, [&](const RegEntry& e) { return ascii_lower(e.name) == wanted; });
    pc_.changed();
    return {};
}

bool SimRegistry::key_exists(Hive hive, const std::string& path) {
    std::lock_guard guard(pc_.mutex_);
    pc_.catch_up();
    return !pc_.refused(hive, path) && pc_.find_key(hive, path) != nullptr;
}

RegOutcome SimRegistry::probe_key(Hive hive, const std::string& path) {
    std::lock_guard guard(pc_.mutex_);
    if (pc_.refused(hive, path)) return {RegStatus::AccessDenied, "Access is denied."};
    if (!pc_.find_key(hive, path)) return {RegStatus::NotFound, "The system cannot find the file specified."};
    return {};
}

RegOutcome SimRegistry::create_key(Hive hive, const std::string& path) {
    std::lock_guard guard(pc_.mutex_);
    if (auto refusal = write_refusal(hive, path)) return *refusal;
    pc_.make_key(hive, path);
    pc_.changed();
    return {};
}

RegOutcome SimRegistry::delete_key(Hive hive, const std::string& path) {
    std::lock_guard guard(pc_.mutex_);
    if (auto refusal = write_refusal(hive, path)) return *refusal;
    if (!pc_.find_key(hive, path)) return {RegStatus::NotFound, "The system cannot find the file specified."};
    pc_.remove_key(hive, path);
    return {};
}

std::vector<std::string> SimRegistry::sub_keys(Hive hive, const std::string& path) {
    std::lock_guard guard(pc_.mutex_);
    pc_.catch_up();
    std::vector<std::string> names;
    if (pc_.refused(hive, path)) return names;
    if (SimPc::Key* key = pc_.find_key(hive, path)) {
        for (const auto& c : key->children) names.push_back(c->name);
    }
    return names;
}

std::vector<RegEntry> SimRegistry::values(Hive hive, const std::string& path) {
    std::lock_guard guard(pc_.mutex_);
    pc_.catch_up();
    if (pc_.refused(hive, path)) return {};
    SimPc::Key* key = pc_.find_key(hive, path);
    return key ? key->values : std::vector<RegEntry>{};
}

std::optional<RegOutcome> SimRegistry::write_refusal(Hive hive, const std::string& path) {
    if (pc_.refused(hive, path) || (hive == Hive::HKLM && !pc_.elevated_)) {
        return RegOutcome{RegStatus::AccessDenied, "Access is denied."};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- SimPc's registry calls

SimPc::Key* SimPc::find_key(Hive hive, const std::string& path) {
    Key* key = hive == Hive::HKCU ? hkcu_.get() : hklm_.get();
    for (const auto& part : split_path(path)) {
        key = key->child(part);
        if (!key) return nullptr;
    }
    return key;
}

SimPc::Key* SimPc::make_key(Hive hive, const std::string& path) {
    Key* key = hive == Hive::HKCU ? hkcu_.get() : hklm_.get();
    for (const auto& part : split_path(path)) key = key->add_child(part);
    return key;
}

bool SimPc::refused(Hive hive, const std::string& path) {
    const auto wanted = refusal_key(hive, path);
    for (const auto& prefix : refused_) {
        if (wanted == prefix || (wanted.starts_with(prefix) && wanted[prefix.size()] == '\\')) return true;
    }
    return false;
}

void SimPc::set_value(Hive hive, const std::string& path, const std::string& name, RegType type, RegValue value) {
    std::lock_guard guard(mutex_);
    Key* key = make_key(hive, path);
    if (RegEntry* entry = key->value(name)) {
        entry->type = type;
        entry->value = std::move(value);
    } else {
        key->values.push_back({name, type, std::move(value)});
    }
    changed();
}

std::optional<RegEntry> SimPc::value(Hive hive, const std::string& path, const std::string& name) {
    std::lock_guard guard(mutex_);
    Key* key = find_key(hive, path);
    if (!key) return std::nullopt;
    RegEntry* entry = key->value(name);
    if (!entry) return std::nullopt;
    return *entry;
}

bool SimPc::key_exists(Hive hive, const std::string& path) {
    std::lock_guard guard(mutex_);
    return find_key(hive, path) != nullptr;
}

void SimPc::remove_key(Hive hive, const std::string& path) {
    std::lock_guard guard(mutex_);
    auto parts = split_path(path);
    if (parts.empty()) return;
    const std::string last = ascii_lower(parts.back());
    parts.pop_back();
    Key* parent = hive == Hive::HKCU ? hkcu_.get() : hklm_.get();
    for (const auto& part : parts) {
        parent = parent->child(part);
        if (!parent) return;
    }
    std::erase_if(parent->children, [&](const auto& c) { return ascii_lower(c->name) == last; });
    changed();
}

void SimPc::refuse_access(Hive hive, const std::string& path) {
    std::lock_guard guard(mutex_);
    refused_.insert(refusal_key(hive, path));
}

}  // namespace quarvel::platform::sim
