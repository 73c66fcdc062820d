#include "games/game_boost.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace quarvel::games {
namespace {

TEST(GameBoostForAGame, RunsEveryModuleButTheRevertHalvesInListOrder) {
    std::vector<std::string> titles;
    for (const tweaks::TweakModule* module : game_boost_apply_modules()) titles.push_back(module->title);
    const std::vector<std::string> expected{"Enable Windows Game Mode", "Switch to High Performance power plan",
                                            "Disable Xbox Game Bar / Game DVR", "Suspend background apps",
                                            "GPU driver optimization", "Apply gaming BIOS preset"};
    EXPECT_EQ(titles, expected);
}

bool game_dvr_is(std::uint64_t value) {
    return platform::reg_equals(platform::reg_read(platform::Hive::HKCU, R"(System\GameConfigStore)", "GameDVR_Enabled"),
                                value);
}

TEST(GameBoostForAGame, OptimizeChangesTheSettingsAndIsLoggedNotOkWhilePlaceholdersRemain) {
    auto pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard(pc->system());
    std::vector<std::pair<std::string, bool>> log;
    const auto record = [&](const std::string& message, bool ok) { log.emplace_back(message, ok); };

    ASSERT_TRUE(game_dvr_is(1));
    EXPECT_FALSE(optimize_game("Rust", record));
    const std::vector<std::pair<std::string, bool>> optimized{{"Optimized Rust: applied Game Boost settings", false}};
    EXPECT_EQ(log, optimized);
    EXPECT_TRUE(game_dvr_is(0));

    log.clear();
    forget_optimization("Rust", record);
    const std::vector<std::pair<std::string, bool>> forgotten{{"Rust marked as not optimized", true}};
    EXPECT_EQ(log, forgotten);
    // Forgetting changes no setting.
    EXPECT_TRUE(game_dvr_is(0));
}

}  // namespace
}  // namespace quarvel::games
