#pragma once

// What the simulated PC knows of its firmware: the CIM classes the firmware details
// and feature states are read from (answered to the two PowerShell queries in the
// compact JSON that ConvertTo-Json prints), the boot entry's DEP policy (`bcdedit`)
// and restarts into the firmware settings (`shutdown /r /fw`). Changing either needs
// administrator rights, as on Windows.
//
// Machine state kept under SimPc::state()["firmware"]; a member set to null is
// reported as null, as CIM does for a property the hardware leaves empty:
//   "processor":  { "name", "manufacturer", "cores", "threads", "virtualization_firmware_enabled" }
//   "baseboard":  { "manufacturer", "product" }
//   "bios":       { "manufacturer", "version" }
//   "memory":     { "speed", "configured_clock_speed" }   (the first module, MHz)
//   "hypervisor_present", "dep_available": bool
//   "boot":       { "nx": "OptIn" | "OptOut" | "AlwaysOn" | "AlwaysOff" }
//   "firmware_restarts": how many restarts into the firmware settings were asked for

#include <string>

#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

// A Ryzen gaming PC on an AMI-firmware board, memory at its JEDEC fallback (XMP off),
// Windows' default DEP policy.
void seed_firmware_machine(SimPc& pc);

void teach_firmware_tools(SimPc& pc);

std::string boot_nx_policy(SimPc& pc);
int firmware_restart_requests(SimPc& pc);

}  // namespace quarvel::platform::sim
