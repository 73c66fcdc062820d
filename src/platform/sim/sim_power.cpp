// `powercfg` on the simulated PC: a list of power schemes with the processor settings
// the tweaks touch, one of them active. Changes need administrator rights here, so
// the not-elevated paths show the tool's own complaint.

#include <cstdio>

#include "platform/sim/sim_tool_text.h"
#include "platform/sim/sim_tweaks.h"

namespace quarvel::platform::sim {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* BALANCED = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* HIGH_PERFORMANCE = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
constexpr const char* POWER_SAVER = "a1841308-3541-4fab-bc81-f71556f20b4a";
constexpr const char* SUB_PROCESSOR_GUID = "54533251-82be-4824-96c1-47b60b740d00";

struct PowerSetting {
    const char* alias;
    const char* guid;
    const char* name;
};

// The settings of the processor subgroup that the program reads or writes.
constexpr PowerSetting PROCESSOR_SETTINGS[] = {
    {"CPMINCORES", "0cc5b647-c1df-4637-891a-dec35c318583", "Processor performance core parking min cores"},
    {"PROCTHROTTLEMIN", "893dee8e-2bef-41e0-89c6-b55d0929964c", "Minimum processor state"},
    {"PROCTHROTTLEMAX", "bc5038f7-23e0-4960-96da-33abaf5935ec", "Maximum processor state"},
};

constexpr const char* NO_SUCH = "The power scheme, subgroup or setting specified does not exist.\n";
constexpr const char* NO_PERMISSION =
    "An unexpected error condition has occurred.  Unable to perform operation.  You may not have permission to "
    "perform this operation.\n";
constexpr const char* INVALID = "Invalid Parameters -- try \"/?\" for help\n";

CommandAnswer fail(const char* text) { return {1, text, ""}; }

// A machine that was never seeded has no schemes, and every query says so.
ordered_json& power(SimPc& pc) {
    ordered_json& state = pc.state()["power"];
    if (!state.is_object()) state = {{"active", ""}, {"created", 0}, {"schemes", ordered_json::array()}};
    return state;
}

ordered_json* scheme(SimPc& pc, const std::string& guid) {
    for (auto& s : power(pc)["schemes"]) {
        if (s.value("guid", "") == guid) return &s;
    }
    return nullptr;
}

std::string scheme_guid(SimPc& pc, const std::string& arg) {
    const std::string name = ascii_lower(arg);
    if (name == "scheme_current") return power(pc).value("active", "");
    if (name == "scheme_balanced") return BALANCED;
    if (name == "scheme_min") return HIGH_PERFORMANCE;
    if (name == "scheme_max") return POWER_SAVER;
    return name;
}

const PowerSetting* setting(const std::string& arg) {
    for (const PowerSetting& s : PROCESSOR_SETTINGS) {
        if (ascii_lower(arg) == ascii_lower(s.alias) || ascii_lower(arg) == s.guid) return &s;
    }
    return nullptr;
}

bool is_processor_subgroup(const std::string& arg) {
    return ascii_lower(arg) == "sub_processor" || ascii_lower(arg) == SUB_PROCESSOR_GUID;
}

std::string hex(std::uint64_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
    return text;
}

std::string scheme_line(const ordered_json& s) {
    return "Power Scheme GUID: " + s.value("guid", "") + "  (" + s.value("name", "") + ")";
}

// A new GUID per created scheme: repeatable, so tests see the same machine each run.
std::string new_guid(SimPc& pc) {
    std::uint64_t n = power(pc).value("created", std::uint64_t{0}) + 1;
    power(pc)["created"] = n;
    auto mix = [](std::uint64_t x) {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    };
    const std::uint64_t high = mix(n);
    const std::uint64_t low = mix(n + 0x51ed2701);
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-%04llx-%012llx",
                  static_cast<unsigned long long>(high >> 32), static_cast<unsigned long long>((high >> 16) & 0xffff),
                  static_cast<unsigned long long>(high & 0xfff),
                  static_cast<unsigned long long>(0x8000 | ((low >> 48) & 0x3fff)),
                  static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

std::optional<std::uint64_t> index_value(const std::string& arg) {
    try {
        std::size_t used = 0;
        const std::uint64_t value = std::stoull(arg, &used, 0);
        if (used != arg.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

CommandAnswer list(SimPc& pc) {
    std::string out = "\nExisting Power Schemes (* Active)\n-----------------------------------\n";
    const std::string active = power(pc).value("active", "");
    for (const auto& s : power(pc)["schemes"]) {
        out += scheme_line(s) + (s.value("guid", "") == active ? " *" : "") + "\n";
    }
    return {0, out, ""};
}

CommandAnswer query(SimPc& pc, const Args& args) {
    const ordered_json* s = scheme(pc, scheme_guid(pc, args.size() > 2 ? args[2] : "SCHEME_CURRENT"));
    if (!s) return fail(NO_SUCH);
    if (args.size() > 3 && !is_processor_subgroup(args[3])) return fail(NO_SUCH);
    const PowerSetting* only = args.size() > 4 ? setting(args[4]) : nullptr;
    if (args.size() > 4 && !only) return fail(NO_SUCH);

    std::string out = scheme_line(*s) + "\n";
    out += std::string("  Subgroup GUID: ") + SUB_PROCESSOR_GUID + "  (Processor power management)\n";
    out += "    GUID Alias: SUB_PROCESSOR\n";
    for (const PowerSetting& each : PROCESSOR_SETTINGS) {
        if (only && only != &each) continue;
        const ordered_json values = s->value("settings", ordered_json::object())
                                        .value(std::string("SUB_PROCESSOR/") + each.alias, ordered_json::object());
        out += std::string("    Power Setting GUID: ") + each.guid + "  (" + each.name + ")\n";
        out += std::string("      GUID Alias: ") + each.alias + "\n";
        out += "      Minimum Possible Setting: 0x00000000\n      Maximum Possible Setting: 0x00000064\n";
        out += "      Possible Settings increment: 0x00000001\n      Possible Settings units: %\n";
        out += "    Current AC Power Setting Index: " + hex(values.value("ac", std::uint64_t{0})) + "\n";
        out += "    Current DC Power Setting Index: " + hex(values.value("dc", std::uint64_t{0})) + "\n";
    }
    return {0, out, ""};
}

CommandAnswer duplicate(SimPc& pc, const Args& args) {
    const ordered_json* source = args.size() > 2 ? scheme(pc, scheme_guid(pc, args[2])) : nullptr;
    if (!source) return fail(NO_SUCH);
    ordered_json copy = *source;
    copy["guid"] = args.size() > 3 ? ascii_lower(args[3]) : new_guid(pc);
    power(pc)["schemes"].push_back(copy);
    return {0, scheme_line(copy) + "\n", ""};
}

CommandAnswer change_name(SimPc& pc, const Args& args) {
    ordered_json* s = args.size() > 3 ? scheme(pc, scheme_guid(pc, args[2])) : nullptr;
    if (!s) return fail(args.size() > 3 ? NO_SUCH : INVALID);
    (*s)["name"] = args[3];
    if (args.size() > 4) (*s)["description"] = args[4];
    return {0, "", ""};
}

CommandAnswer set_value_index(SimPc& pc, const Args& args, const char* current) {
    if (args.size() < 6) return fail(INVALID);
    ordered_json* s = scheme(pc, scheme_guid(pc, args[2]));
    const PowerSetting* target = setting(args[4]);
    if (!s || !is_processor_subgroup(args[3]) || !target) return fail(NO_SUCH);
    auto value = index_value(args[5]);
    if (!value) return fail(INVALID);
    (*s)["settings"][std::string("SUB_PROCESSOR/") + target->alias][current] = *value;
    return {0, "", ""};
}

CommandAnswer set_active(SimPc& pc, const Args& args) {
    if (args.size() < 3) return fail(INVALID);
    const std::string guid = scheme_guid(pc, args[2]);
    if (!scheme(pc, guid)) return fail(NO_SUCH);
    power(pc)["active"] = guid;
    return {0, "", ""};
}

std::optional<CommandAnswer> powercfg(SimPc& pc, const Args& args) {
    if (args.size() < 2 || args[1].empty() || (args[1][0] != '/' && args[1][0] != '-')) return std::nullopt;
    const std::string option = ascii_lower(args[1].substr(1));
    std::lock_guard guard(pc.lock());
    if (option == "list" || option == "l") return list(pc);
    if (option == "getactivescheme") {
        const ordered_json* active = scheme(pc, power(pc).value("active", ""));
        if (!active) return fail(NO_SUCH);
        return CommandAnswer{0, scheme_line(*active) + "\n", ""};
    }
    if (option == "query" || option == "q") return query(pc, args);

    CommandAnswer (*change)(SimPc&, const Args&) = nullptr;
    if (option == "duplicatescheme") change = duplicate;
    if (option == "changename") change = change_name;
    if (option == "setactive" || option == "s") change = set_active;
    if (option == "setacvalueindex") change = [](SimPc& p, const Args& a) { return set_value_index(p, a, "ac"); };
    if (option == "setdcvalueindex") change = [](SimPc& p, const Args& a) { return set_value_index(p, a, "dc"); };
    if (!change) return std::nullopt;
    if (!pc.elevated()) return fail(NO_PERMISSION);
    CommandAnswer answer = change(pc, args);
    pc.changed();
    return answer;
}

ordered_json builtin_scheme(const char* guid, const char* name, const char* description, std::uint64_t min_cores,
                            std::uint64_t min_state) {
    return {{"guid", guid},
            {"name", name},
            {"description", description},
            {"settings",
             {{"SUB_PROCESSOR/CPMINCORES", {{"ac", min_cores}, {"dc", min_cores}}},
              {"SUB_PROCESSOR/PROCTHROTTLEMIN", {{"ac", min_state}, {"dc", min_state}}},
              {"SUB_PROCESSOR/PROCTHROTTLEMAX", {{"ac", 100}, {"dc", 100}}}}}};
}

}  // namespace

void seed_power_schemes(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    power(pc) = {{"active", BALANCED},
                 {"created", 0},
                 {"schemes",
                  {builtin_scheme(BALANCED, "Balanced", "Automatically balances performance with energy consumption",
                                  10, 5),
                   builtin_scheme(HIGH_PERFORMANCE, "High performance", "Favors performance, but may use more energy",
                                  100, 100),
                   builtin_scheme(POWER_SAVER, "Power saver", "Saves energy by reducing your computer's performance",
                                  5, 5)}}};
    pc.changed();
}

std::string active_power_scheme(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    return power(pc).value("active", "");
}

std::string power_scheme_name(SimPc& pc, const std::string& guid) {
    std::lock_guard guard(pc.lock());
    const ordered_json* s = scheme(pc, guid);
    return s ? s->value("name", "") : "";
}

void teach_power_schemes(SimPc& pc) {
    pc.handle("powercfg", [&pc](const Args& args) { return powercfg(pc, args); });
}

}  // namespace quarvel::platform::sim
