#pragma once

#include <gtest/gtest.h>

#include <string>

#include "graphics/gpu_info.h"
#include "platform/platform.h"
#include "platform/sim/sim_graphics.h"
#include "platform/sim/sim_pc.h"
#include "platform/text.h"

namespace quarvel::graphics {

using platform::Hive;
using platform::RegType;
using platform::sim::CommandAnswer;
using platform::sim::SimPc;

}  // namespace quarvel::graphics

namespace quarvel::graphics::testing {

// The default gaming PC (integrated Intel at 0000, the NVIDIA card at 0001), installed
// for one test.
class GraphicsMachine : public ::testing::Test {
protected:
    std::shared_ptr<SimPc> pc = SimPc::create();
    platform::ScopedSystem guard{pc->system()};

    static std::string adapter(const std::string& index) {
        return std::string(DISPLAY_ADAPTER_CLASS_KEY) + "\\" + index;
    }

    // What the machine's graphics tools report; members left out keep their value.
    void set_graphics(const nlohmann::ordered_json& members) {
        std::lock_guard lock(pc->lock());
        for (const auto& [name, value] : members.items()) pc->state()["graphics"][name] = value;
        pc->changed();
    }

    // An AMD desktop: no nvidia-smi, no NVIDIA driver, the Radeon card alone.
    void make_amd_machine() {
        pc->remove_key(Hive::HKLM, DISPLAY_ADAPTER_CLASS_KEY);
        pc->set_value(Hive::HKLM, adapter("0000"), "DriverDesc", RegType::Sz, std::string("AMD Radeon RX 7800 XT"));
        set_graphics({{"nvidia_smi", false},
                      {"nvapi", false},
                      {"video_controller",
                       {{"Name", "AMD Radeon RX 7800 XT"}, {"AdapterRAM", 4293918720LL}, {"DriverVersion", "31.0.24027.1012"}}}});
    }
};

}  // namespace quarvel::graphics::testing
