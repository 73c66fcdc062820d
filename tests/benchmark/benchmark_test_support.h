#pragma once

// The default gaming PC installed for one benchmark test, its store in the
// machine's own folder.

#include <gtest/gtest.h>

#include <memory>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::benchmark::testing {

class BenchmarkMachine : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();
    std::shared_ptr<platform::System> system = pc->system();
    platform::ScopedSystem guard{system};
};

}  // namespace quarvel::benchmark::testing
