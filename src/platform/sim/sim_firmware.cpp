// The firmware's side of the simulated PC: two CIM queries in PowerShell, the DEP
// policy of the running boot entry in `bcdedit`, and `shutdown /r /fw`.

#include "platform/sim/sim_firmware.h"

#include <array>

#include "platform/sim/sim_tool_text.h"

namespace quarvel::platform::sim {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr std::array<const char*, 4> NX_POLICIES{"OptIn", "OptOut", "AlwaysOn", "AlwaysOff"};

constexpr const char* BCD_ACCESS_DENIED = "The boot configuration data store could not be opened.\nAccess is denied.\n";
constexpr const char* BCD_BAD_VALUE =
    "An error occurred while attempting to modify the specified entry.\nThe parameter is incorrect.\n";

ordered_json& firmware(SimPc& pc) {
    ordered_json& state = pc.state()["firmware"];
    if (!state.is_object()) state = ordered_json::object();
    return state;
}

// A member of a part of the machine; null when either is missing, as CIM reports it.
ordered_json member(SimPc& pc, const char* part, const char* name) {
    const ordered_json& whole = firmware(pc);
    const auto found = whole.find(part);
    if (found == whole.end() || !found->is_object()) return nullptr;
    return found->value(name, ordered_json());
}

ordered_json flag(SimPc& pc, const char* name) { return firmware(pc).value(name, ordered_json()); }

// ---- PowerShell

CommandAnswer details(SimPc& pc) {
    const ordered_json record{
        {"CpuName", member(pc, "processor", "name")},
        {"CpuManufacturer", member(pc, "processor", "manufacturer")},
        {"BoardManufacturer", member(pc, "baseboard", "manufacturer")},
        {"BoardProduct", member(pc, "baseboard", "product")},
        {"RamSpeed", member(pc, "memory", "speed")},
        {"BiosVendor", member(pc, "bios", "manufacturer")},
        {"BiosVersion", member(pc, "bios", "version")},
    };
    return {0, record.dump() + "\n", ""};
}

CommandAnswer feature_states(SimPc& pc) {
    const ordered_json record{
        {"Cores", member(pc, "processor", "cores")},
        {"Threads", member(pc, "processor", "threads")},
        {"VirtFw", member(pc, "processor", "virtualization_firmware_enabled")},
        {"Hyperv", flag(pc, "hypervisor_present")},
        {"Dep", flag(pc, "dep_available")},
        {"MemSpeed", member(pc, "memory", "speed")},
        {"MemConfigured", member(pc, "memory", "configured_clock_speed")},
    };
    return {0, record.dump() + "\n", ""};
}

std::optional<CommandAnswer> powershell(SimPc& pc, const Args& args) {
    if (args.size() < 2) return std::nullopt;
    const std::string& script = args.back();
    std::lock_guard guard(pc.lock());
    if (contains(script, "Win32_BaseBoard") && contains(script, "Win32_BIOS")) return details(pc);
    if (contains(script, "Win32_OperatingSystem") && contains(script, "HypervisorPresent")) return feature_states(pc);
    return std::nullopt;
}

// ---- bcdedit

std::string boot_listing(SimPc& pc) {
    const std::string nx = firmware(pc).value("boot", ordered_json::object()).value("nx", "OptIn");
    return "\nWindows Boot Loader\n"
           "-------------------\n"
           "identifier              {current}\n"
           "device                  partition=C:\n"
           "path                    \\WINDOWS\\system32\\winload.efi\n"
           "description             Windows 11\n"
           "locale                  en-US\n"
           "inherit                 {bootloadersettings}\n"
           "recoverysequence        {3f1a6c2e-8d4b-11ee-b9d1-c8a0e9d4f7b1}\n"
           "displaymessageoverride  Recovery\n"
           "recoveryenabled         Yes\n"
           "isolatedcontext         Yes\n"
           "allowedinmemorysettings 0x15000075\n"
           "osdevice                partition=C:\n"
           "systemroot              \\WINDOWS\n"
           "resumeobject            {3f1a6c2d-8d4b-11ee-b9d1-c8a0e9d4f7b1}\n"
           "nx                      " +
           nx +
           "\n"
           "bootmenupolicy          Standard\n"
           "hypervisorlaunchtype    Auto\n";
}

CommandAnswer set_nx(SimPc& pc, const std::string& value) {
    for (const char* policy : NX_POLICIES) {
        if (ascii_lower(value) != ascii_lower(policy)) continue;
        firmware(pc)["boot"]["nx"] = policy;
        pc.changed();
        return {0, "The operation completed successfully.\n", ""};
    }
    return {1, "", BCD_BAD_VALUE};
}

std::optional<CommandAnswer> bcdedit(SimPc& pc, const Args& args) {
    std::vector<std::string> words;
    for (std::size_t i = 1; i < args.size(); ++i) words.push_back(ascii_lower(args[i]));
    const bool listing = words == std::vector<std::string>{"/enum", "{current}"};
    const bool setting = words.size() == 4 && words[0] == "/set" && words[1] == "{current}" && words[2] == "nx";
    if (!listing && !setting) return std::nullopt;
    std::lock_guard guard(pc.lock());
    // The store itself is guarded: even reading it needs administrator rights.
    if (!pc.elevated()) return CommandAnswer{1, "", BCD_ACCESS_DENIED};
    if (listing) return CommandAnswer{0, boot_listing(pc), ""};
    return set_nx(pc, args[4]);
}

// ---- shutdown

std::optional<CommandAnswer> shutdown(SimPc& pc, const Args& args) {
    std::vector<std::string> words;
    for (std::size_t i = 1; i < args.size(); ++i) words.push_back(ascii_lower(args[i]));
    if (words != std::vector<std::string>{"/r", "/fw", "/t", "0"}) return std::nullopt;
    std::lock_guard guard(pc.lock());
    if (!pc.elevated()) return CommandAnswer{5, "", "Access is denied.(5)\n"};
    ordered_json& state = firmware(pc);
    state["firmware_restarts"] = state.value("firmware_restarts", 0) + 1;
    pc.changed();
    return CommandAnswer{0, "", ""};
}

}  // namespace

void seed_firmware_machine(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    // CIM pads the processor name to a fixed width with blanks.
    firmware(pc) = {
        {"processor",
         {{"name", "AMD Ryzen 7 5800X3D 8-Core Processor           "},
          {"manufacturer", "AuthenticAMD"},
          {"cores", 8},
          {"threads", 16},
          // Hidden by the hypervisor that virtualisation-based security runs.
          {"virtualization_firmware_enabled", false}}},
        {"baseboard", {{"manufacturer", "ASUSTeK COMPUTER INC."}, {"product", "ROG STRIX B550-F GAMING (WI-FI)"}}},
        {"bios", {{"manufacturer", "American Megatrends Inc."}, {"version", "3607"}}},
        {"memory", {{"speed", 3600}, {"configured_clock_speed", 2133}}},
        {"hypervisor_present", true},
        {"dep_available", true},
        {"boot", {{"nx", "OptIn"}}},
        {"firmware_restarts", 0},
    };
    pc.changed();
}

void teach_firmware_tools(SimPc& pc) {
    pc.handle("powershell", [&pc](const Args& args) { return powershell(pc, args); });
    pc.handle("bcdedit", [&pc](const Args& args) { return bcdedit(pc, args); });
    pc.handle("shutdown", [&pc](const Args& args) { return shutdown(pc, args); });
}

std::string boot_nx_policy(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    return firmware(pc).value("boot", ordered_json::object()).value("nx", "");
}

int firmware_restart_requests(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    return firmware(pc).value("firmware_restarts", 0);
}

}  // namespace quarvel::platform::sim
