#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::apps::testing {

// A simulated PC with nothing on it but what the test puts there, installed for one test.
class EmptyPc : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create({.default_machine = false});
    platform::ScopedSystem guard{pc->system()};
};

// The default gaming PC, installed for one test.
class DefaultPc : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard{pc->system()};
};

// The default gaming PC behind a seam that says it is not Windows.
struct OffWindows {
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();
    std::shared_ptr<platform::System> system = [this] {
        auto elsewhere = pc->system();
        elsewhere->windows = false;
        return elsewhere;
    }();
    platform::ScopedSystem guard{system};
};

}  // namespace quarvel::apps::testing
