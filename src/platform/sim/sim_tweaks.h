#pragma once

// What the simulated PC knows of the tweak engine's world: Windows services and their
// start types (`sc`), power schemes (`powercfg`), the network reset tools (`netsh`),
// `ipconfig /flushdns`, and the PowerShell scripts for process priority and disk
// health, all stateful; plus the registry values of every general tweak at believable
// Windows defaults, the Game Bar and Game Mode keys, a temp folder with files (some in
// use) and a Recycle Bin.
//
// Machine state kept under SimPc::state(), for other simulated tools to share:
//   "services":  { "<name>": { "running": bool } }   (start types live in the registry,
//                under HKLM\SYSTEM\CurrentControlSet\Services\<name>\Start, as on Windows)
//   "power":     { "active": guid, "created": n, "schemes": [ { "guid", "name", "description",
//                "settings": { "<SUB alias>/<SETTING alias>": { "ac": n, "dc": n } } } ] }
//   "processes": [ { "name", "pid", "priority", "protected" } ]
//   "disks":     [ { "friendly_name", "model", "media_type", "health_status", "status" } ]
//   "network":   { "dns_cache": [names], "reset_pending": [step names] }

#include <cstdint>
#include <string>

#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

// Seeds a fresh machine with the services, power schemes, processes, disks, registry
// values and files above.
void seed_tweaks_machine(SimPc& pc);

// Installs the stateful tool handlers; they work on whatever state the machine has.
void teach_tweak_tools(SimPc& pc);

// The parts, for tests and other seeders that build a machine of their own.
struct SimService {
    std::string name;
    std::string display_name;
    std::uint32_t start = 3;  // 2 automatic, 3 manual, 4 disabled
    bool running = false;
    bool delayed = false;     // automatic, delayed start
    std::uint32_t type = 0x10;  // 0x10 own process, 0x20 shared process, 1 kernel driver
    std::string image_path;
};
void add_service(SimPc& pc, const SimService& service);
bool service_running(SimPc& pc, const std::string& name);

// Balanced (active), High performance and Power saver, as Windows installs them.
void seed_power_schemes(SimPc& pc);
// The GUID of the active power scheme and the name of a scheme.
std::string active_power_scheme(SimPc& pc);
std::string power_scheme_name(SimPc& pc, const std::string& guid);

void add_process(SimPc& pc, const std::string& name, bool refuses_priority_change = false);
std::string process_priority(SimPc& pc, const std::string& name);

void teach_service_control(SimPc& pc);
void teach_power_schemes(SimPc& pc);
void teach_tweak_scripts(SimPc& pc);

}  // namespace quarvel::platform::sim
