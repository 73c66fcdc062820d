#pragma once

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_tweaks.h"

namespace quarvel::tweaks {

using platform::Hive;
using platform::RegType;
using platform::RegValue;
using platform::sim::CommandAnswer;
using platform::sim::SimPc;

namespace testing {

// The default gaming PC, installed for one test.
class SimMachine : public ::testing::Test {
protected:
    std::shared_ptr<SimPc> pc = SimPc::create();
    platform::ScopedSystem guard{pc->system()};

    // Answers every call of `program` whose arguments mention `needle`, newest first.
    void answer_when(const std::string& program, const std::string& needle, CommandAnswer answer) {
        pc->handle(program, [needle, answer](const platform::Args& args) -> std::optional<CommandAnswer> {
            for (const auto& arg : args) {
                if (arg.find(needle) != std::string::npos) return answer;
            }
            return std::nullopt;
        });
    }
};

}  // namespace testing
}  // namespace quarvel::tweaks
