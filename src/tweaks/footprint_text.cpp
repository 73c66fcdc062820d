#include "tweaks/footprint_text.h"

namespace quarvel::tweaks {

namespace {

using Value = TweakFootprint::Value;
using Scope = TweakFootprint::Scope;

std::string key_text(const Value& value) {
    std::string text = value.hive == Hive::HKLM ? "HKLM\\" : "HKCU\\";
    text += value.path;
    // Which sub key is only known when the change runs: the line names the rule.
    if (value.scope == Scope::every_sub_key) text += "\\<each sub key>";
    if (value.scope == Scope::found_sub_key) text += "\\<found when it runs>";
    return text;
}

std::string value_text(const TweakValue& value) {
    if (const auto* number = std::get_if<std::uint32_t>(&value)) return std::to_string(*number) + " (REG_DWORD)";
    return "\"" + std::get<std::string>(value) + "\" (REG_SZ)";
}

std::string registry_line(const Value& value, TweakAction side) {
    const bool apply = side == TweakAction::apply;
    if (value.key_is_the_setting) {
        return key_text(value) + (apply ? ": key created" : ": key deleted, with everything in it");
    }
    const std::string where = key_text(value) + "\\" + (value.name.empty() ? "(Default)" : value.name);
    if (apply) return where + " = " + value_text(value.applied);
    if (!value.reverted) return where + ": deleted";
    return where + " = " + value_text(*value.reverted);
}

// Each argument as a console shows it: quoted when it holds a blank or is empty.
std::string command_line(const platform::Args& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + arg + "\"" : arg;
    }
    return line;
}

}  // namespace

std::vector<std::string> footprint_lines(const TweakFootprint& touches, TweakAction side) {
    const bool apply = side == TweakAction::apply;
    std::vector<std::string> lines;
    for (const Value& value : touches.registry) lines.push_back(registry_line(value, side));
    for (const auto& service : touches.services) {
        lines.push_back("service " + service.name + ": start type " +
                        (apply ? service.applied_start : service.reverted_start));
    }
    for (const auto& args : apply ? touches.apply_commands : touches.revert_commands) {
        lines.push_back("runs: " + command_line(args));
    }
    return lines;
}

}  // namespace quarvel::tweaks
