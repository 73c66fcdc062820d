// The GPU power mode writes the vendor's values on the detected card's own adapter
// key, never on another adapter's.

#include <gtest/gtest.h>

#include "graphics/gpu_power_mode.h"
#include "graphics_test_support.h"

namespace quarvel::graphics {
namespace {

using testing::GraphicsMachine;

class PowerMode : public GraphicsMachine {
protected:
    std::optional<platform::RegEntry> value(const std::string& index, const std::string& name) {
        return pc->value(Hive::HKLM, adapter(index), name);
    }
    std::uint64_t dword(const std::string& index, const std::string& name) {
        const auto entry = value(index, name);
        EXPECT_TRUE(entry && entry->type == RegType::Dword) << name;
        return entry ? std::get<std::uint64_t>(entry->value) : 0;
    }
};

TEST_F(PowerMode, NvidiaAppliesOnTheDiscreteCardAndRevertsToAdaptive) {
    const auto engine = gpu_power_mode_tweak("NVIDIA");
    EXPECT_TRUE(engine.slow);
    EXPECT_FALSE(engine.is_applied());

    EXPECT_EQ(engine.apply(),
              (platform::Result{true, "Set to 'Prefer Maximum Performance'. Restart for it to fully apply."}));
    EXPECT_EQ(dword("0001", "PowerMizerEnable"), 0u);
    EXPECT_EQ(dword("0001", "PerfLevelSrc"), 0x2222u);
    EXPECT_FALSE(value("0000", "PowerMizerEnable"));
    EXPECT_TRUE(engine.is_applied());

    const platform::Result restored{true, "Restored adaptive (default) power management."};
    EXPECT_EQ(engine.revert(), restored);
    EXPECT_FALSE(value("0001", "PowerMizerEnable"));
    EXPECT_FALSE(value("0001", "PerfLevelSrc"));
    EXPECT_FALSE(engine.is_applied());
    EXPECT_EQ(engine.revert(), restored) << "values already gone still count as restored";
}

TEST_F(PowerMode, ReadsAppliedOnlyWhenPowerMizerIsZero) {
    const auto engine = gpu_power_mode_tweak("NVIDIA");
    const std::pair<platform::RegValue, RegType> not_applied[] = {
        {std::uint64_t{1}, RegType::Dword}, {std::string("0"), RegType::Sz}};
    for (const auto& [stored, type] : not_applied) {
        pc->set_value(Hive::HKLM, adapter("0001"), "PowerMizerEnable", type, stored);
        EXPECT_FALSE(engine.is_applied());
    }
    pc->set_value(Hive::HKLM, adapter("0001"), "PowerMizerEnable", RegType::Dword, std::uint64_t{0});
    EXPECT_TRUE(engine.is_applied());
}

TEST_F(PowerMode, WithoutADetectedCardOfTheVendorNothingIsWritten) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"both tools time out",
         [&] {
             set_graphics({{"nvidia_smi", false}});
             pc->handle("powershell", [](const platform::Args&) { return CommandAnswer{.hang = true}; });
         }},
        {"only the basic render driver", [&] { set_graphics({{"nvidia_smi", false}, {"video_controller", nullptr}}); }},
        {"an AMD card", [&] { make_amd_machine(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc = SimPc::create();
        platform::ScopedSystem machine(pc->system());
        c.arrange();
        const auto engine = gpu_power_mode_tweak("NVIDIA");
        const platform::Result not_located{false, "Could not locate the NVIDIA adapter registry key."};
        EXPECT_EQ(engine.apply(), not_located);
        EXPECT_EQ(engine.revert(), not_located);
        EXPECT_FALSE(engine.is_applied());
        EXPECT_FALSE(value("0000", "PowerMizerEnable"));
        EXPECT_FALSE(value("0000", "PerfLevelSrc"));
    }
}

TEST_F(PowerMode, AnyOtherVendorWordGivesTheAmdEngines) {
    make_amd_machine();
    const auto engine = gpu_power_mode_tweak("Intel");
    EXPECT_EQ(engine.apply(), (platform::Result{true, "Set to maximum performance. Restart for it to fully apply."}));
    EXPECT_EQ(dword("0000", "PP_ThermalAutoThrottlingEnable"), 0u);
    EXPECT_EQ(dword("0000", "PP_SclkDeepSleepDisable"), 1u);
    EXPECT_TRUE(engine.is_applied());
    EXPECT_EQ(engine.revert(), (platform::Result{true, "Restored default AMD power behavior."}));
    EXPECT_FALSE(value("0000", "PP_SclkDeepSleepDisable"));
}

TEST_F(PowerMode, RefusedWritesReportTheAdministratorHint) {
    pc->set_elevated(false);
    const auto engine = gpu_power_mode_tweak("NVIDIA");
    EXPECT_EQ(engine.apply(), (platform::Result{false, platform::NEEDS_ADMIN}));
    EXPECT_FALSE(value("0001", "PowerMizerEnable"));
}

}  // namespace
}  // namespace quarvel::graphics
