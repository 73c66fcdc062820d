// The Game Boost actions and background-app priority on the simulated PC.

#include "sim_machine.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_engine.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

constexpr const char* GAME_BAR_KEY = R"(Software\Microsoft\GameBar)";
constexpr const char* HIGH_PERFORMANCE = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

using BoostActions = SimMachine;

TEST_F(BoostActions, GameModeWritesTheExistingKeyOnly) {
    EXPECT_EQ(toggle_game_mode(false),
              (Result{true, "Windows Game Mode disabled (same as the toggle in Settings > Gaming)"}));
    EXPECT_EQ(pc->value(Hive::HKCU, GAME_BAR_KEY, "AllowAutoGameMode")->value, RegValue(std::uint64_t{0}));
    EXPECT_EQ(toggle_game_mode(true),
              (Result{true, "Windows Game Mode enabled (same as the toggle in Settings > Gaming)"}));
    EXPECT_EQ(pc->value(Hive::HKCU, GAME_BAR_KEY, "AllowAutoGameMode")->value, RegValue(std::uint64_t{1}));

    pc->remove_key(Hive::HKCU, GAME_BAR_KEY);
    EXPECT_EQ(toggle_game_mode(true), (Result{false, "The system cannot find the file specified."}));
    EXPECT_FALSE(pc->key_exists(Hive::HKCU, GAME_BAR_KEY));
}

TEST_F(BoostActions, GameBarCreatesItsKey) {
    pc->remove_key(Hive::HKCU, R"(System\GameConfigStore)");
    EXPECT_EQ(toggle_game_bar(false), (Result{true, "Xbox Game Bar / Game DVR disabled"}));
    EXPECT_EQ(pc->value(Hive::HKCU, R"(System\GameConfigStore)", "GameDVR_Enabled")->value,
              RegValue(std::uint64_t{0}));
    EXPECT_EQ(toggle_game_bar(true), (Result{true, "Xbox Game Bar / Game DVR enabled"}));
    EXPECT_EQ(pc->value(Hive::HKCU, R"(System\GameConfigStore)", "GameDVR_Enabled")->value,
              RegValue(std::uint64_t{1}));
}

TEST_F(BoostActions, PowerPlansSwitchTheActiveScheme) {
    EXPECT_EQ(set_power_plan_high_performance(), (Result{true, "Switched to High Performance power plan"}));
    EXPECT_EQ(platform::sim::active_power_scheme(*pc), HIGH_PERFORMANCE);
    EXPECT_EQ(restore_balanced_power_plan(), (Result{true, "Restored Balanced power plan"}));
    EXPECT_EQ(platform::sim::active_power_scheme(*pc), POWERCFG_BALANCED_GUID);

    pc->set_elevated(false);
    EXPECT_EQ(set_power_plan_high_performance(), (Result{false, "powercfg failed"})) << "its complaint is on stdout";
    pc->answer({"powercfg", "/s", "SCHEME_BALANCED"}, {1, "", "Access is denied.\n"});
    EXPECT_EQ(restore_balanced_power_plan(), (Result{false, "Access is denied."}));
}

TEST_F(BoostActions, BackgroundPriorityCountsTheProcessesItChanged) {
    // Two Discord processes, steam, steamwebhelper, Spotify and OneDrive; SearchIndexer refuses.
    EXPECT_EQ(set_background_apps_priority(true), (Result{true, "Lowered priority on 6 background process(es)."}));
    EXPECT_EQ(platform::sim::process_priority(*pc, "steamwebhelper"), "Idle");
    EXPECT_EQ(platform::sim::process_priority(*pc, "SearchIndexer"), "Normal");
    EXPECT_EQ(platform::sim::process_priority(*pc, "chrome"), "Normal");

    EXPECT_EQ(set_background_apps_priority(false), (Result{true, "Restored normal priority on 6 process(es)."}));
    EXPECT_EQ(platform::sim::process_priority(*pc, "Discord"), "Normal");
}

TEST_F(BoostActions, BackgroundPriorityReadsTheDigitsPowerShellPrints) {
    const struct {
        CommandAnswer answer;
        Result result;
    } cases[] = {
        {{0, "3\n"}, {true, "Lowered priority on 3 background process(es)."}},
        {{0, ""}, {true, "Lowered priority on 0 background process(es)."}},
        {{1, "Get-Process : Access denied"}, {false, "Get-Process : Access denied"}},
        {{1, ""}, {false, "Could not change process priorities."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.out);
        answer_when("powershell", "PriorityClass", c.answer);
        EXPECT_EQ(set_background_apps_priority(true), c.result);
    }
}

}  // namespace
}  // namespace quarvel::tweaks
