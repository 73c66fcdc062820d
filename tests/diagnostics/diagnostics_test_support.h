#pragma once

// The default gaming PC installed for one diagnostics test, with its load pinned
// where a test needs figures it can state.

#include <gtest/gtest.h>

#include <memory>

#include "platform/platform.h"
#include "platform/sim/sim_metrics.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::diagnostics::testing {

using platform::sim::SimPc;

inline constexpr std::uint64_t GIB = 1ULL << 30;

class Gamer : public ::testing::Test {
protected:
    std::shared_ptr<SimPc> pc = SimPc::create();
    std::shared_ptr<platform::System> system = pc->system();
    std::unique_ptr<platform::ScopedSystem> guard = std::make_unique<platform::ScopedSystem>(system);

    // Puts a changed part in place: the copy of the machine's seam is installed anew.
    void install() {
        guard.reset();
        guard = std::make_unique<platform::ScopedSystem>(system);
    }
};

}  // namespace quarvel::diagnostics::testing
