#pragma once

// What the simulated PC knows of installed applications and startup entries: the
// per-user and machine-wide Run keys.

#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

void seed_apps_machine(SimPc& pc);

}  // namespace quarvel::platform::sim
