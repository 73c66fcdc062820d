#pragma once

// The program's own executable started as the NVAPI worker on the simulated PC: the
// worker mode runs in this process, on the same machine and its driver.

#include <optional>

#include "app/startup.h"
#include "app/worker_operations.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::graphics::testing {

inline platform::sim::CommandAnswer run_worker_here(const platform::Args& args) {
    return {app::run_nvapi_worker(args, app::worker_operations())};
}

inline void start_workers_in_process(platform::sim::SimPc& pc) {
    pc.handle("quarvel", [](const platform::Args& args) -> std::optional<platform::sim::CommandAnswer> {
        if (args.size() < 2 || args[1] != "--nvapi-worker") return std::nullopt;
        return run_worker_here(args);
    });
}

}  // namespace quarvel::graphics::testing
