#include "tweaks/footprint_text.h"

#include "platform/crypto.h"

namespace quarvel::tweaks {

namespace {

using Value = TweakFootprint::Value;
using Scope = TweakFootprint::Scope;

std::string key_name(Hive hive, const std::string& path) { return (hive == Hive::HKLM ? "HKLM\\" : "HKCU\\") + path; }

std::string key_text(const Value& value) {
    std::string text = key_name(value.hive, value.path);
    // Which sub key is only known when the change runs: the line names the rule.
    if (value.scope == Scope::every_sub_key) text += "\\<each sub key>";
    if (value.scope == Scope::found_sub_key) text += "\\<found when it runs>";
    return text;
}

std::string value_name(const std::string& key, const std::string& name) {
    return key + "\\" + (name.empty() ? "(Default)" : name);
}

std::string value_text(const TweakValue& value) {
    if (const auto* number = std::get_if<std::uint32_t>(&value)) return std::to_string(*number) + " (REG_DWORD)";
    return "\"" + std::get<std::string>(value) + "\" (REG_SZ)";
}

const char* type_text(platform::RegType type) {
    switch (type) {
        case platform::RegType::Dword: return "REG_DWORD";
        case platform::RegType::Qword: return "REG_QWORD";
        case platform::RegType::Sz: return "REG_SZ";
        case platform::RegType::ExpandSz: return "REG_EXPAND_SZ";
        case platform::RegType::MultiSz: return "REG_MULTI_SZ";
        case platform::RegType::Binary: return "REG_BINARY";
    }
    return "REG_SZ";
}

// A value read from the machine, with the type it keeps.
std::string kept_text(platform::RegType type, const platform::RegValue& value) {
    std::string text;
    if (const auto* number = std::get_if<std::uint64_t>(&value)) {
        text = std::to_string(*number);
    } else if (const auto* single = std::get_if<std::string>(&value)) {
        text = "\"" + *single + "\"";
    } else if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
        for (const std::string& item : *list) text += (text.empty() ? "\"" : ", \"") + item + "\"";
    } else {
        text = "hex:" + platform::to_hex(std::get<platform::Bytes>(value));
    }
    return text + " (" + type_text(type) + ")";
}

std::string registry_line(const Value& value, TweakAction side) {
    const bool apply = side == TweakAction::apply;
    if (value.key_is_the_setting) {
        return key_text(value) + (apply ? ": key created" : ": key deleted, with everything in it");
    }
    const std::string where = value_name(key_text(value), value.name);
    if (apply) return where + " = " + value_text(value.applied);
    if (!value.reverted) return where + ": deleted";
    return where + " = " + value_text(*value.reverted);
}

std::string service_line(const std::string& name, const std::string& start) {
    return "service " + name + ": start type " + start;
}

// Each argument as a console shows it: quoted when it holds a blank or is empty.
std::string command_line(const platform::Args& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + arg + "\"" : arg;
    }
    return "runs: " + line;
}

}  // namespace

std::vector<std::string> footprint_lines(const TweakFootprint& touches, TweakAction side) {
    const bool apply = side == TweakAction::apply;
    std::vector<std::string> lines;
    for (const Value& value : touches.registry) lines.push_back(registry_line(value, side));
    for (const auto& service : touches.services) {
        lines.push_back(service_line(service.name, apply ? service.applied_start : service.reverted_start));
    }
    for (const auto& args : apply ? touches.apply_commands : touches.revert_commands) lines.push_back(command_line(args));
    return lines;
}

std::vector<std::string> journal_restore_lines(const JournalRestore& restore) {
    std::vector<std::string> lines;
    for (const KeptValue& value : restore.values) {
        const std::string key = key_name(value.hive, value.path);
        if (value.key_is_the_setting && !value.key_existed) {
            lines.push_back(key + ": key deleted, with everything in it");
        } else if (!value.value) {
            lines.push_back(value_name(key, value.name) + ": deleted");
        } else {
            lines.push_back(value_name(key, value.name) + " = " + kept_text(value.value->first, value.value->second));
        }
    }
    for (const auto& service : restore.services) lines.push_back(service_line(service.name, service.reverted_start));
    for (const auto& args : restore.commands) lines.push_back(command_line(args));
    return lines;
}

RevertLines planned_revert_lines(const std::string& record_key, const TweakFootprint& touches) {
    if (const auto restore = planned_journal_revert(record_key, touches)) return {true, journal_restore_lines(*restore)};
    return {false, footprint_lines(touches, TweakAction::revert)};
}

}  // namespace quarvel::tweaks
