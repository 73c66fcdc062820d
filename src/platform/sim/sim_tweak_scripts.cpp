// The network reset tools, the DNS flush and the PowerShell scripts of the repair and
// boost actions on the simulated PC. PowerShell answers in the JSON shapes Windows
// PowerShell 5.1 gives: enumerations such as MediaType and HealthStatus as numbers,
// and a single object instead of a one-element list.

#include <algorithm>

#include "platform/sim/sim_tool_text.h"
#include "platform/sim/sim_tweaks.h"

namespace quarvel::platform::sim {

namespace {

using ordered_json = nlohmann::ordered_json;

// ---- netsh

constexpr const char* NEEDS_ELEVATION = "The requested operation requires elevation (Run as administrator).\n";

std::string ip_reset_report(const std::vector<const char*>& parts) {
    std::string out;
    for (const char* part : parts) out += std::string("Resetting ") + part + ", OK!\n";
    return out + "Restart the computer to complete this action.\n";
}

void note_reset(SimPc& pc, const char* step) {
    std::lock_guard guard(pc.lock());
    auto& pending = pc.state()["network"]["reset_pending"];
    if (!pending.is_array()) pending = ordered_json::array();
    if (std::find(pending.begin(), pending.end(), step) == pending.end()) pending.push_back(step);
    pc.changed();
}

std::optional<CommandAnswer> netsh(SimPc& pc, const Args& args) {
    std::vector<std::string> words;
    for (std::size_t i = 1; i < args.size(); ++i) words.push_back(ascii_lower(args[i]));
    const bool winsock = words == std::vector<std::string>{"winsock", "reset"};
    const bool ipv4 = words.size() == 3 && (words[0] == "int" || words[0] == "interface") &&
                      (words[1] == "ip" || words[1] == "ipv4") && words[2] == "reset";
    const bool ipv6 = words.size() == 3 && (words[0] == "int" || words[0] == "interface") && words[1] == "ipv6" &&
                      words[2] == "reset";
    if (!winsock && !ipv4 && !ipv6) return std::nullopt;
    if (!pc.elevated()) return CommandAnswer{1, NEEDS_ELEVATION, ""};
    if (winsock) {
        note_reset(pc, "winsock");
        // The missing "c" is Windows' own.
        return CommandAnswer{0,
                             "\nSucessfully reset the Winsock Catalog.\nYou must restart the computer in order to "
                             "complete the reset.\n\n",
                             ""};
    }
    if (ipv4) {
        note_reset(pc, "ipv4");
        return CommandAnswer{0,
                             ip_reset_report({"Compartment Forwarding", "Compartment", "Control Protocol",
                                              "Echo Sequence Request", "Global", "Interface", "Anycast Address",
                                              "Multicast Address", "Unicast Address", "Neighbor", "Path",
                                              "Potential", "Prefix Policy", "Proxy Neighbor", "Route",
                                              "Site Prefix", "Subinterface", "Wakeup Pattern", "Resolve Neighbor"}),
                             ""};
    }
    note_reset(pc, "ipv6");
    return CommandAnswer{0, ip_reset_report({"Global", "Interface", "Neighbor", "Path", "Potential", "Prefix Policy",
                                             "Route", "Site Prefix", "Subinterface"}),
                         ""};
}

// ---- ipconfig

std::optional<CommandAnswer> ipconfig(SimPc& pc, const Args& args) {
    if (args.size() != 2 || ascii_lower(args[1]) != "/flushdns") return std::nullopt;
    std::lock_guard guard(pc.lock());
    pc.state()["network"]["dns_cache"] = ordered_json::array();
    pc.changed();
    return CommandAnswer{0, "\nWindows IP Configuration\n\nSuccessfully flushed the DNS Resolver Cache.\n", ""};
}

// ---- PowerShell

ordered_json disks(SimPc& pc) {
    const auto found = pc.state().find("disks");
    return found != pc.state().end() && found->is_array() ? *found : ordered_json::array();
}

CommandAnswer physical_disks(SimPc& pc) {
    ordered_json records = ordered_json::array();
    for (const auto& disk : disks(pc)) {
        records.push_back({{"FriendlyName", disk.value("friendly_name", "")},
                           {"MediaType", disk.value("media_type", 0)},
                           {"HealthStatus", disk.value("health_status", 5)},
                           {"OperationalStatus", ordered_json::array({2})}});
    }
    return {0, as_json_output(records), ""};
}

CommandAnswer disk_drives(SimPc& pc) {
    ordered_json records = ordered_json::array();
    for (const auto& disk : disks(pc)) {
        records.push_back({{"Model", disk.value("model", "")}, {"Status", disk.value("status", "OK")}});
    }
    return {0, as_json_output(records), ""};
}

// `$n=@('A','B'); ... $p.PriorityClass = 'Idle' ...`: every listed process that allows
// it gets the class; the script prints how many did.
CommandAnswer set_priorities(SimPc& pc, const std::string& script) {
    const auto names_start = script.find("@(");
    const auto names_end = script.find(')', names_start);
    const auto class_at = script.find("PriorityClass");
    if (names_start == std::string::npos || names_end == std::string::npos || class_at == std::string::npos) {
        return {1, "", "ParserError: Missing closing ')' in expression.\n"};
    }
    std::vector<std::string> names;
    for (const auto& name : quoted_literals(script.substr(names_start, names_end - names_start))) {
        names.push_back(ascii_lower(name));
    }
    const auto classes = quoted_literals(script.substr(class_at));
    const std::string priority = classes.empty() ? "Normal" : classes.front();

    std::lock_guard guard(pc.lock());
    int changed = 0;
    for (auto& process : pc.state()["processes"]) {
        const std::string name = ascii_lower(process.value("name", ""));
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        if (process.value("protected", false)) continue;
        process["priority"] = priority;
        ++changed;
    }
    pc.changed();
    return {0, std::to_string(changed) + "\n", ""};
}

std::vector<std::string> listed_names(const std::string& script) {
    const auto names_start = script.find("@(");
    const auto names_end = script.find(')', names_start);
    std::vector<std::string> names;
    if (names_start == std::string::npos || names_end == std::string::npos) return names;
    for (const auto& name : quoted_literals(script.substr(names_start, names_end - names_start))) {
        names.push_back(ascii_lower(name));
    }
    return names;
}

bool listed(const std::vector<std::string>& names, const ordered_json& process) {
    return std::find(names.begin(), names.end(), ascii_lower(process.value("name", ""))) != names.end();
}

// `... if ($c -ne 'Normal') { Write-Output ([string]$p.Id + '|' + $c) } ...`: the
// listed processes whose class is not Normal, one "<id>|<class>" a line.
CommandAnswer list_priorities(SimPc& pc, const std::string& script) {
    const auto names = listed_names(script);
    std::lock_guard guard(pc.lock());
    std::string out;
    for (const auto& process : pc.state()["processes"]) {
        if (!listed(names, process) || process.value("priority", "Normal") == "Normal") continue;
        out += std::to_string(process.value("pid", 0)) + "|" + process.value("priority", "") + "\n";
    }
    return {0, out, ""};
}

// After the Normal walk, `try { $q = Get-Process -Id 4000 ...; $q.PriorityClass =
// 'BelowNormal' } ...` sets that process, when it is a listed one that allows it.
void set_priorities_by_id(SimPc& pc, const std::string& script) {
    const auto names = listed_names(script);
    constexpr std::string_view BY_ID = "Get-Process -Id ";
    std::lock_guard guard(pc.lock());
    for (auto at = script.find(BY_ID); at != std::string::npos; at = script.find(BY_ID, at + 1)) {
        const auto digits_end = script.find_first_not_of("0123456789", at + BY_ID.size());
        const int pid = std::stoi(script.substr(at + BY_ID.size(), digits_end - at - BY_ID.size()));
        const auto classes = quoted_literals(script.substr(script.find("PriorityClass", at)));
        for (auto& process : pc.state()["processes"]) {
            if (process.value("pid", 0) != pid || !listed(names, process) || process.value("protected", false)) continue;
            process["priority"] = classes.front();
        }
    }
    pc.changed();
}

std::optional<CommandAnswer> powershell(SimPc& pc, const Args& args) {
    if (args.size() < 2) return std::nullopt;
    const std::string& script = args.back();
    if (contains(script, "Get-PhysicalDisk")) return physical_disks(pc);
    if (contains(script, "Win32_DiskDrive")) return disk_drives(pc);
    if (contains(script, "$c -ne 'Normal'")) return list_priorities(pc, script);
    if (contains(script, "Get-Process") && contains(script, "PriorityClass")) {
        CommandAnswer answer = set_priorities(pc, script);
        if (contains(script, "Get-Process -Id ")) set_priorities_by_id(pc, script);
        return answer;
    }
    return std::nullopt;
}

}  // namespace

void add_process(SimPc& pc, const std::string& name, bool refuses_priority_change) {
    std::lock_guard guard(pc.lock());
    auto& processes = pc.state()["processes"];
    if (!processes.is_array()) processes = ordered_json::array();
    const int pid = 4000 + 4 * static_cast<int>(processes.size());
    processes.push_back({{"name", name}, {"pid", pid}, {"priority", "Normal"}, {"protected", refuses_priority_change}});
    pc.changed();
}

std::string process_priority(SimPc& pc, const std::string& name) {
    std::lock_guard guard(pc.lock());
    for (const auto& process : pc.state()["processes"]) {
        if (ascii_lower(process.value("name", "")) == ascii_lower(name)) return process.value("priority", "");
    }
    return "";
}

void teach_tweak_scripts(SimPc& pc) {
    pc.handle("netsh", [&pc](const Args& args) { return netsh(pc, args); });
    pc.handle("ipconfig", [&pc](const Args& args) { return ipconfig(pc, args); });
    pc.handle("powershell", [&pc](const Args& args) { return powershell(pc, args); });
}

}  // namespace quarvel::platform::sim
