#pragma once

// What the simulated PC knows of System Restore: its restore points, each kept in
// a shadow copy of C:, answered to Get-ComputerRestorePoint (the compact JSON of
// ConvertTo-Json, a lone point as an object), Checkpoint-Computer (with Windows'
// creation frequency: inside it the cmdlet only warns and exits 0, or stops with
// an error under -WarningAction Stop), Restore-Computer (recorded, no restart) and
// `vssadmin list shadows` / `delete shadows`, in the layout vssadmin prints. Every
// one of them needs administrator rights, as on Windows.
//
// Machine state kept under SimPc::state()["restore"]:
//   "points":   [{ "sequence", "description", "type", "created_us" }]   (Unix time, µs)
//   "shadows":  [{ "id", "set", "created_us", "sequence" }]   (the point it holds, or null)
//   "next_sequence", "next_shadow": counters
//   "restores": the sequence numbers Restore-Computer was asked for, in order
// Times show in the local time zone of the process, as Windows shows its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

// Three points of the last weeks (the newest three days old, so one may be made
// now), each with its shadow copy a few seconds after it.
void seed_restore_machine(SimPc& pc);

void teach_restore_tools(SimPc& pc);

struct SimRestorePoint {
    std::int64_t sequence = 0;
    std::string description;
    std::chrono::system_clock::time_point created;
};
std::vector<SimRestorePoint> restore_points(SimPc& pc);
std::size_t shadow_copy_count(SimPc& pc);
std::vector<std::int64_t> restores_requested(SimPc& pc);

// Adds a point at `created` and, `copy_after` later, its shadow copy (none: a point
// whose copy is gone).
void add_restore_point(SimPc& pc, const std::string& description, std::chrono::system_clock::time_point created,
                       std::optional<std::chrono::seconds> copy_after = std::chrono::seconds{2});

}  // namespace quarvel::platform::sim
