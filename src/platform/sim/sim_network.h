#pragma once

// What the simulated PC knows of networking: the Tcpip interface keys and the
// multimedia throttling value in the registry, two adapters (a connected Ethernet
// card and an idle Wi-Fi card) with their DNS servers and offload settings, the TCP
// global settings, and a table of host names with their addresses. The interfaces
// and their moving byte counters are the metrics' own (sim_metrics.h), under the
// same names. A TCP connect reaches the public resolvers after a believable round
// trip, and a loopback address for real, so a test's server in this process is
// reached as it is on Windows; any other address never answers and the attempt
// takes its whole time-out, as an unreachable host does.
// `netsh` (int tcp show/set, interface ipv4 set/add dnsservers), `ipconfig /release`
// and `/renew`, `ping` and the adapter and DNS cmdlets of PowerShell work on that
// state, and so does name resolution.
//
// Machine state kept under SimPc::state()["network"]:
//   "adapters": [ { "name", "description", "status" ("Up" / "Disconnected"), "if_index",
//                   "ipv4", "dns": [servers] (empty: from DHCP), "lso", "checksum_offload",
//                   "power_management" (bools), "unsupported": [those of the three it lacks],
//                   "released" (after ipconfig /release) } ]
//   "tcp":      { "autotuning", "provider" }
//   "hosts":    { "<name>": "<IPv4 address>" }

#include <memory>

#include "platform/net.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

void seed_network_machine(SimPc& pc);
void teach_network_tools(SimPc& pc);

// The network part of the machine's seam: the connects above, and the names of its
// host table resolved.
std::shared_ptr<Net> make_sim_net(std::shared_ptr<SimPc> pc);

}  // namespace quarvel::platform::sim
