#pragma once

// The simulated PC's load and make-up. Processor and memory load move over the
// machine's clock unless a test pins them; the partitions are C:\ and a game drive
// with an empty optical drive that cannot be read; the process ids are those of the
// machine's running processes (SimPc::state()["processes"]); `nvidia-smi` reports a
// moving GPU load and `sfc /scannow` scans for a while, in pieces, as Windows does.
//
// Machine state kept under SimPc::state()["metrics"]:
//   "cpu_name", "physical_cores", "logical_cores", "memory_total"
//   "cpu_percent", "memory_percent": pinned loads (absent: moving)
//   "partitions": [ { "device", "total", "free" } or { "device", "unreadable": true } ]
//   "boot": seconds since the epoch (set on first reading when absent)
//   "battery": { "percent", "plugged" } or absent
//   "interfaces": [ { "alias", "up", "loopback", "sent", "received", "rate" } ]
//   "reclaimed", "reclaimed_at": memory freed by the clean-up and when (seconds since the epoch)
//   "sfc_ms": how long the file check works

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/metrics.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

void seed_metrics_machine(SimPc& pc);
void teach_metrics_tools(SimPc& pc);

// The metrics part of the machine's seam; readings move over `clock`.
std::shared_ptr<Metrics> make_sim_metrics(std::shared_ptr<SimPc> pc, std::shared_ptr<Clock> clock);

// ---- for tests
void pin_cpu_percent(SimPc& pc, std::optional<double> percent);
void pin_memory(SimPc& pc, std::uint64_t total, std::optional<double> percent);
struct SimPartition {
    std::string device;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    bool unreadable = false;
};
void set_partitions(SimPc& pc, const std::vector<SimPartition>& partitions);
void set_boot_time(SimPc& pc, std::chrono::system_clock::time_point boot);
void set_interfaces(SimPc& pc, const std::vector<NetInterface>& interfaces);
// How long `sfc /scannow` works on this machine (20 s unless set).
void set_sfc_length(SimPc& pc, std::chrono::milliseconds length);
// Memory the clean-up has freed so far, before it drifts back into use.
std::uint64_t reclaimed_bytes(SimPc& pc);

}  // namespace quarvel::platform::sim
