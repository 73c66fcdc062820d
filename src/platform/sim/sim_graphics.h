#pragma once

// What the simulated PC knows of graphics: two display adapters (0000 the CPU's
// integrated Intel graphics, 0001 an NVIDIA GeForce card) under the display class
// key, nvidia-smi and the CIM video-controller query answering for the card, a
// driver installer in drivers\nvidia beside the program, and the NVIDIA driver's
// settings interface over a driver store kept in its own file in the machine's
// folder ("nvidia-drs.json"), so the worker processes change what the app reads.
//
// Machine state under SimPc::state():
//   "graphics": { "nvidia_smi": bool,      nvidia-smi is installed
//                 "nvapi": bool,           nvapi64.dll is installed
//                 "smi_line": text,        what nvidia-smi's query prints
//                 "video_controller": {Name, AdapterRAM, DriverVersion} or null }

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/nvapi.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

void seed_graphics_machine(SimPc& pc);
void teach_graphics_tools(SimPc& pc);

// The NVIDIA driver of this machine, as the NVAPI worker reaches it.
std::shared_ptr<Nvapi> make_sim_nvapi(std::shared_ptr<SimPc> pc);

// The driver store's file, and the values of the base profile's own settings in it
// (identifier -> value); a setting without an own value has its driver default.
std::filesystem::path nvidia_driver_store(SimPc& pc);
std::map<std::uint32_t, std::uint32_t> nvidia_profile_values(SimPc& pc);

}  // namespace quarvel::platform::sim
