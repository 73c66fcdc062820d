// Simulate mode runs the workers the app starts for real: the app's own executable
// on the same simulated machine, sharing its machine file and the app's store.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/process_environment.h"
#include "platform/sim/sim_pc.h"
#include "platform/text.h"
#include "store/app_settings.h"
#include "tweaks/general_tweaks.h"

namespace quarvel {
namespace {

using platform::Hive;
using platform::RegValue;
using platform::sim::SimPc;

constexpr const char* EXPLORER_ADVANCED = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";
constexpr const char* HIDDEN_FILES_KEY = "tweak:show_hidden_files";

// The app starts the revert-all worker through the UAC prompt, as on Windows; the
// worker reverts on the app's machine, clears the app's record, and the app sees
// and keeps what it changed.
TEST(SimulateMode, TheRevertAllWorkerChangesTheMachineTheAppRunsOn) {
    const auto scratch = SimPc::create({.default_machine = false});
    const auto dir = scratch->dir() / "pc";
    const auto open = [&](std::filesystem::path real_executable) {
        return SimPc::create({.dir = dir, .persistent = true, .real_executable = std::move(real_executable)});
    };
    platform::set_environment_variable("QUARVEL_SIMULATE", platform::path_utf8(dir));
    const auto app = open(QUARVEL_EXE);
    platform::ScopedSystem guard(app->system());
    app->set_elevated(false);
    ASSERT_TRUE(tweaks::find_general_tweak("show_hidden_files")->apply().ok);
    ASSERT_TRUE(store::save_applied({HIDDEN_FILES_KEY}));

    const auto worker =
        platform::start_elevated(platform::path_utf8(platform::own_executable()), "--revert-all-worker", 0, 120);
    platform::set_environment_variable("QUARVEL_SIMULATE", "");
    EXPECT_TRUE(worker.started) << worker.error;
    EXPECT_EQ(worker.exit_code, 0);
    EXPECT_EQ(platform::reg_read(Hive::HKCU, EXPLORER_ADVANCED, "Hidden"), RegValue(std::uint64_t{2}));
    // The worker reports through the record's file; this process keeps its own cached record.
    std::ifstream record(dir / ".quarvel" / "applied.json", std::ios::binary);
    EXPECT_EQ(nlohmann::json::parse(record, nullptr, false), nlohmann::json::array());

    ASSERT_TRUE(platform::reg_write(Hive::HKCU, R"(Software\Quarvel Test)", "AfterWorker", std::uint64_t{1}).ok);
    const auto reopened = open({});
    EXPECT_EQ(reopened->value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden")->value, RegValue(std::uint64_t{2}));
    EXPECT_TRUE(reopened->value(Hive::HKCU, R"(Software\Quarvel Test)", "AfterWorker"));
    EXPECT_FALSE(reopened->elevated()) << "the worker's rights are its own";
}

}  // namespace
}  // namespace quarvel
