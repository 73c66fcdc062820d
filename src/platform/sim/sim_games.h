#pragma once

// What the simulated PC knows of installed games: a Steam client whose SteamPath
// names a real folder of the machine, with app manifests in steamapps (one damaged,
// one with an empty install folder, one whose name holds blanks and a colon) and
// game folders of sparse files under steamapps\common; and Epic Games Launcher
// items under ProgramData, one without an install location.

#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

void seed_games_machine(SimPc& pc);

}  // namespace quarvel::platform::sim
