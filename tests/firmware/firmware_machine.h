#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/sim_firmware.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::firmware::testing {

using platform::sim::CommandAnswer;
using platform::sim::SimPc;

// The default gaming PC, installed for one test.
class FirmwareMachine : public ::testing::Test {
protected:
    std::shared_ptr<SimPc> pc = SimPc::create();
    platform::ScopedSystem guard{pc->system()};

    // What PowerShell prints for this exact script, started the way the program starts it.
    void answer_script(std::string_view script, CommandAnswer answer) {
        pc->answer({"powershell", "-NoProfile", "-NoLogo", "-NonInteractive", "-Command", std::string(script)},
                   std::move(answer));
    }

    // The same machine, seen as a system other than Windows, until the guard goes.
    platform::ScopedSystem elsewhere() {
        auto system = pc->system();
        system->windows = false;
        return platform::ScopedSystem(system);
    }
};

}  // namespace quarvel::firmware::testing
