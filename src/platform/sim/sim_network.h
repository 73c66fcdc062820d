#pragma once

// What the simulated PC knows of the network: the public resolvers answer a TCP
// connect after a believable round trip, and a loopback address is connected for
// real, so a test's server in this process is reached as it is on Windows. Any
// other address never answers: the attempt takes its whole time-out, as an
// unreachable host does.

#include <memory>

#include "platform/net.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

std::shared_ptr<Net> make_sim_net(std::shared_ptr<SimPc> pc);

}  // namespace quarvel::platform::sim
