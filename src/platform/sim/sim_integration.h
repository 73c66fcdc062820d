#pragma once

// What the simulated PC knows of the program's own place in Windows: the Task
// Scheduler as `schtasks` shows it (/Query, /Create, /Delete, with Windows' own
// messages; a copy without administrator rights may neither create nor delete a
// task that runs with the highest privileges), and the installer's uninstaller
// beside the executable, present only when a test or demo puts it there. The
// compatibility flags are plain registry values and need nothing of their own.
//
// Machine state kept under SimPc::state():
//   "tasks": [ { "name", "run", "schedule", "highest" } ]   (names compare in any letter case)

#include <string>
#include <vector>

#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

struct SimTask {
    std::string name;
    std::string run;  // the /TR command
    std::string schedule = "ONLOGON";
    bool highest = false;  // /RL HIGHEST

    friend bool operator==(const SimTask&, const SimTask&) = default;
};

void teach_integration_tools(SimPc& pc);

std::vector<SimTask> scheduled_tasks(SimPc& pc);
// Adds the task, or replaces the one of that name.
void add_scheduled_task(SimPc& pc, const SimTask& task);

// unins000.exe beside own_executable(), as the installer leaves it.
void place_uninstaller(SimPc& pc);

}  // namespace quarvel::platform::sim
