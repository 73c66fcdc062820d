// Revert-all on the simulated PC: every known change in its order, whatever the
// record says, and only the successes leave the record.

#include "tweaks/revert_all.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "../graphics/worker_child.h"
#include "app/startup.h"
#include "app/worker_operations.h"
#include "firmware/firmware_actions.h"
#include "graphics/nvidia_settings.h"
#include "platform/sim/sim_firmware.h"
#include "sim_machine.h"
#include "network/network_toggles.h"
#include "platform/native.h"
#include "platform/process_environment.h"
#include "platform/text.h"
#include "store/app_settings.h"
#include "store/json_file.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/record_keys.h"
#include "tweaks/recorded_actions.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

constexpr const char* EXPLORER_ADVANCED = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";

std::vector<std::string> keys_of(const std::vector<RevertEntry>& entries) {
    std::vector<std::string> keys;
    for (const auto& entry : entries) keys.push_back(entry.key);
    return keys;
}

std::set<std::string> every_key() {
    std::set<std::string> keys;
    for (const auto& step : revert_all_steps()) keys.insert(step.key);
    return keys;
}

using RevertAll = SimMachine;

TEST_F(RevertAll, RevertsEveryKnownChangeInOrderAndClearsTheRecord) {
    std::vector<std::string> expected;
    for (const auto& tweak : GENERAL_TWEAKS) expected.push_back(tweak_record_key(tweak.key));
    for (const auto& toggle : network::NETWORK_TOGGLES) expected.push_back(net_record_key(toggle.key));
    for (const auto& pair : TWEAK_PAIRS) expected.push_back(boost_record_key(pair.row_title));
    expected.emplace_back(BACKGROUND_APPS_RECORD_KEY);
    expected.emplace_back(NX_DEP_RECORD_KEY);
    expected.push_back(gpu_power_mode_record_key("NVIDIA"));
    expected.push_back(gpu_power_mode_record_key("AMD"));
    for (const auto& setting : graphics::NVIDIA_DRS_SETTINGS) expected.push_back(gpu_setting_record_key(setting.key));

    ASSERT_EQ(expected.size(), 53u) << "33 general tweaks, 5 network toggles, 3 boost pairs, background apps, DEP, "
                                       "2 GPU power modes and 8 NVIDIA settings";

    graphics::testing::start_workers_in_process(*pc);
    ASSERT_TRUE(store::save_applied(every_key()));
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const auto entries = revert_all_quarvel_changes([&](std::size_t done, std::size_t total) {
        progress.emplace_back(done, total);
    });
    EXPECT_EQ(keys_of(entries), expected);
    ASSERT_EQ(progress.size(), expected.size());
    for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], std::pair(i + 1, expected.size()));
    // This PC has no AMD card to take its power mode back from.
    const std::string no_amd_card = gpu_power_mode_record_key("AMD");
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.ok, entry.key != no_amd_card) << entry.key << ": " << entry.message;
    }
    EXPECT_EQ(store::load_applied(), std::set<std::string>{no_amd_card});
}

TEST_F(RevertAll, RevertsChangesThatWereNeverApplied) {
    pc->set_value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden", RegType::Dword, std::uint64_t{1});  // the user's choice
    ASSERT_TRUE(find_general_tweak("custom_powerplan")->apply().ok);
    ASSERT_TRUE(network::set_tcp_optimized(true).ok);
    ASSERT_TRUE(firmware::nx_dep_toggle().apply().ok);
    ASSERT_TRUE(store::load_applied().empty());

    revert_all_quarvel_changes();
    EXPECT_EQ(pc->value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden")->value, RegValue(std::uint64_t{2}));
    EXPECT_EQ(platform::sim::active_power_scheme(*pc), POWERCFG_BALANCED_GUID);
    EXPECT_FALSE(network::tcp_is_optimized());
    EXPECT_EQ(platform::sim::boot_nx_policy(*pc), "OptIn");
}

TEST_F(RevertAll, WithoutRightsOnlyTheSuccessesLeaveTheRecord) {
    pc->set_elevated(false);
    ASSERT_TRUE(store::save_applied(every_key()));
    const auto entries = revert_all_quarvel_changes();

    const auto entry = [&](const std::string& key) {
        for (const auto& e : entries) {
            if (e.key == key) return e;
        }
        throw std::runtime_error("no entry " + key);
    };
    EXPECT_TRUE(entry("tweak:show_hidden_files").ok) << "an HKCU value needs no rights";
    EXPECT_EQ(entry("tweak:disable_edge_background"),
              (RevertEntry{"tweak:disable_edge_background", false, platform::NEEDS_ADMIN}));
    EXPECT_FALSE(entry("tweak:disable_sysmain").ok) << "a service needs rights";
    EXPECT_FALSE(entry(std::string(NX_DEP_RECORD_KEY)).ok) << "so does the boot entry";

    const auto recorded = store::load_applied();
    for (const auto& e : entries) EXPECT_EQ(recorded.contains(e.key), !e.ok) << e.key;
}

TEST_F(RevertAll, ARaisingStepFailsWithItsTextAndTheRunGoesOn) {
    store::mark_applied("tweak:first");
    store::mark_applied("tweak:second");
    const std::vector<RevertStep> steps{
        {"tweak:first", []() -> Result { throw std::runtime_error("engine broke"); }},
        {"tweak:second", [] { return Result{true, "Reverted."}; }},
    };
    EXPECT_EQ(run_revert_steps(steps), (std::vector<RevertEntry>{{"tweak:first", false, "engine broke"},
                                                                 {"tweak:second", true, "Reverted."}}));
    EXPECT_EQ(store::load_applied(), (std::set<std::string>{"tweak:first"}));
}

// A window closing half way: no step after the stop, and only what ran left the record.
TEST_F(RevertAll, AStopEndsTheRunBetweenTwoStepsAndWhatRanIsRecordedAsItEnded) {
    ASSERT_TRUE(store::save_applied({"tweak:first", "tweak:second", "tweak:third"}));
    int started = 0;
    const auto step = [&started](bool ok) {
        return [&started, ok] {
            ++started;
            return Result{ok, ok ? "Reverted." : "Refused."};
        };
    };
    const std::vector<RevertStep> steps{{"tweak:first", step(true)}, {"tweak:second", step(false)},
                                        {"tweak:third", step(true)}};
    const auto entries = run_revert_steps(steps, {}, [&started] { return started == 2; });
    EXPECT_EQ(entries, (std::vector<RevertEntry>{{"tweak:first", true, "Reverted."},
                                                 {"tweak:second", false, "Refused."}}));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(store::load_applied(), (std::set<std::string>{"tweak:second", "tweak:third"}));
}

// The worker is another process: the window's stop reaches it as a file beside its
// report, and it ends before its next step.
TEST_F(RevertAll, TheWorkerEndsBeforeItsNextStepOnceTheWindowAsksItToStop) {
    ASSERT_TRUE(store::save_applied(every_key()));
    pc->handle("powercfg", [](const platform::Args&) -> std::optional<CommandAnswer> {
        store::write_json_file_atomic(store::config_dir() / "revert_all.stop", store::Json::object());
        return std::nullopt;
    });
    run_revert_all_worker_job();
    const auto report = store::read_json_file(store::config_dir() / "revert_all.json");
    ASSERT_TRUE(report);
    const auto& ran = report->at("entries");
    ASSERT_GE(ran.size(), 1u);
    EXPECT_LT(ran.size(), every_key().size());
    EXPECT_EQ(report->at("done"), ran.size());
    std::set<std::string> expected = every_key();
    for (const auto& entry : ran) {
        if (entry.at("ok").get<bool>()) expected.erase(entry.at("key").get<std::string>());
    }
    EXPECT_EQ(store::load_applied(), expected);
}

TEST_F(RevertAll, APairWithoutItsRevertModuleRunsNothing) {
    const std::vector<TweakPair> pairs{{"Enable Windows Game Mode", "Disable Windows Game Mode", "Windows Game Mode", ""},
                                       {"Enable Nothing", "Disable Nothing", "Nothing", ""}};
    store::mark_applied("boost:Nothing");
    const auto entries = run_revert_steps(boost_pair_reverts(pairs, GAME_BOOST_MODULES));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].ok) << entries[0].message;
    EXPECT_EQ(entries[1], (RevertEntry{"boost:Nothing", false, "Revert module 'Disable Nothing' not found."}));
    EXPECT_TRUE(store::is_marked_applied("boost:Nothing"));
}

TEST_F(RevertAll, TheWorkerModeRunsItAndExitsZero) {
    ASSERT_TRUE(store::save_applied({"tweak:show_hidden_files", "boost:Windows Game Mode"}));
    pc->set_value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden", RegType::Dword, std::uint64_t{1});
    EXPECT_EQ(app::run_revert_all_worker(app::worker_operations()), 0);
    EXPECT_EQ(pc->value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden")->value, RegValue(std::uint64_t{2}));
    EXPECT_TRUE(store::load_applied().empty());
}

// ---------------------------------------------------------------- with administrator rights

std::vector<RevertEntry> entries_or_fail(std::optional<std::vector<RevertEntry>> entries) {
    if (!entries) throw std::runtime_error("no entries");
    return std::move(*entries);
}

const RevertEntry& entry_of(const std::vector<RevertEntry>& entries, const std::string& key) {
    for (const auto& entry : entries) {
        if (entry.key == key) return entry;
    }
    throw std::runtime_error("no entry " + key);
}

TEST_F(RevertAll, ElevatedWithThePromptRefusedRunsHereWithTheRightsItHas) {
    pc->set_elevated(false);
    pc->set_elevation_accepted(false);
    pc->set_value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden", RegType::Dword, std::uint64_t{1});
    const auto entries = entries_or_fail(revert_all_quarvel_changes_elevated());

    const auto calls = pc->elevated_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, platform::path_utf8(platform::own_executable()));
    EXPECT_EQ(calls[0].parameters, "--revert-all-worker");
    EXPECT_EQ(calls[0].show, 0) << "hidden";
    EXPECT_TRUE(calls[0].wait);
    EXPECT_EQ(entries.size(), revert_all_steps().size());
    EXPECT_TRUE(entry_of(entries, "tweak:show_hidden_files").ok);
    EXPECT_EQ(entry_of(entries, "tweak:disable_fast_startup").message, platform::NEEDS_ADMIN);
    EXPECT_EQ(pc->value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden")->value, RegValue(std::uint64_t{2}));
}

TEST_F(RevertAll, ElevatedWithThePromptAcceptedLeavesTheWorkToTheWorker) {
    pc->set_elevated(false);
    pc->set_value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden", RegType::Dword, std::uint64_t{1});
    // This machine answers the start of its own executable without running anything,
    // so no worker leaves a report.
    EXPECT_EQ(revert_all_quarvel_changes_elevated(), std::nullopt);
    EXPECT_EQ(pc->elevated_calls().size(), 1u);
    EXPECT_EQ(pc->value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden")->value, RegValue(std::uint64_t{1})) << "nothing ran here";
}

TEST(RevertAllReport, FailuresComeFirstEachInRunOrder) {
    const std::vector<RevertEntry> entries{{"a", true, ""}, {"b", false, ""}, {"c", true, ""}, {"d", false, ""}};
    EXPECT_EQ(failures_first(entries), (std::vector<RevertEntry>{{"b", false, ""}, {"d", false, ""}, {"a", true, ""},
                                                                 {"c", true, ""}}));
}

// ---------------------------------------------------------------- a real worker process

// This test program, started again as the elevated worker on the machine that
// QUARVEL_SIMULATE names.
constexpr const char* WORKER_CHILD = "QUARVEL_REVERT_ALL_TEST_WORKER";

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

TEST(RevertAllWorkerChild, RunsTheWorkerMode) {
    if (env(WORKER_CHILD).empty()) GTEST_SKIP() << "only run as the worker by the test below";
    const auto pc = SimPc::create({.dir = platform::utf8_path(env("QUARVEL_SIMULATE")),
                                   .persistent = true,
                                   .tool_delay = platform::sim::tool_delay_from_environment(),
                                   .started_elevated = true});
    platform::ScopedSystem guard(pc->system());
    graphics::testing::start_workers_in_process(*pc);
    EXPECT_EQ(app::run_revert_all_worker(app::worker_operations()), 0);
}

// Sets the environment that makes a start of this program the worker, for one test.
struct WorkerEnvironment {
    explicit WorkerEnvironment(const std::filesystem::path& machine) {
        platform::set_environment_variable("QUARVEL_SIMULATE", platform::path_utf8(machine));
        platform::set_environment_variable("GTEST_FILTER", "RevertAllWorkerChild.RunsTheWorkerMode");
        platform::set_environment_variable(WORKER_CHILD, "1");
    }
    ~WorkerEnvironment() {
        for (const char* name : {"QUARVEL_SIMULATE", "GTEST_FILTER", WORKER_CHILD, "QUARVEL_SIM_TOOL_DELAY_MS"}) {
            platform::set_environment_variable(name, "");
        }
    }
};

// A machine in its own folder whose start of this program runs the worker child.
struct WorkerMachine {
    std::shared_ptr<SimPc> scratch = SimPc::create({.default_machine = false});
    std::filesystem::path dir = scratch->dir() / "machine";
    std::shared_ptr<SimPc> pc = SimPc::create(
        {.dir = dir, .persistent = true, .real_executable = platform::make_native_files()->own_executable()});
};

TEST(RevertAllThroughAWorker, TheWorkerRevertsThroughTheJournalAndTheWindowReloadsTheRecord) {
    const WorkerMachine machine;
    const auto& pc = machine.pc;
    platform::ScopedSystem guard(pc->system());
    const WorkerEnvironment environment(machine.dir);

    // The user's own number, and a value that was not there, before we applied.
    const std::string prefetch = R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)";
    const std::string serialize = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Serialize)";
    pc->set_value(Hive::HKLM, prefetch, "EnablePrefetcher", RegType::Dword, std::uint64_t{2});
    pc->remove_key(Hive::HKCU, serialize);
    ASSERT_TRUE(run_tweak_action(*find_general_tweak("disable_prefetch"), TweakAction::apply, {}).ok);
    ASSERT_TRUE(run_tweak_action(*find_general_tweak("disable_startup_delay"), TweakAction::apply, {}).ok);
    ASSERT_TRUE(store::save_applied(every_key()));
    pc->set_elevated(false);

    std::size_t last_done = 0;
    const auto entries = entries_or_fail(revert_all_quarvel_changes_elevated([&](std::size_t done, std::size_t) {
        last_done = done;
    }));
    ASSERT_EQ(entries.size(), revert_all_steps().size());
    EXPECT_EQ(last_done, entries.size());
    EXPECT_EQ(pc->value(Hive::HKLM, prefetch, "EnablePrefetcher")->value, RegValue(std::uint64_t{2}));
    EXPECT_FALSE(pc->value(Hive::HKCU, serialize, "StartupDelayInMSec"));

    std::set<std::string> failed;
    for (const auto& entry : entries) {
        if (!entry.ok) failed.insert(entry.key);
    }
    EXPECT_EQ(failed, std::set<std::string>{gpu_power_mode_record_key("AMD")}) << "this PC has no AMD card";
    EXPECT_EQ(store::load_applied(), failed);
    // This process's next save starts from what the worker left.
    store::mark_applied("tweak:later");
    failed.insert("tweak:later");
    const auto stored = store::read_json_file(store::config_dir() / "applied.json");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get<std::set<std::string>>(), failed);
}

// The window closing while the worker runs: the worker ends before its next step,
// and the record holds every change but those it reverted.
TEST(RevertAllThroughAWorker, AStopReachesTheWorkerWhichEndsBetweenTwoSteps) {
    const WorkerMachine machine;
    platform::ScopedSystem guard(machine.pc->system());
    const WorkerEnvironment environment(machine.dir);
    platform::set_environment_variable("QUARVEL_SIM_TOOL_DELAY_MS", "40");
    ASSERT_TRUE(store::save_applied(every_key()));
    machine.pc->set_elevated(false);

    std::atomic<std::size_t> last_done{0};
    const auto entries = entries_or_fail(revert_all_quarvel_changes_elevated(
        [&](std::size_t done, std::size_t) { last_done = done; }, [&] { return last_done >= 1; }));
    ASSERT_GE(entries.size(), 1u);
    EXPECT_LT(entries.size(), every_key().size()) << "the worker went on after the window asked it to stop";
    std::set<std::string> expected = every_key();
    for (const auto& entry : entries) {
        if (entry.ok) expected.erase(entry.key);
    }
    EXPECT_EQ(store::load_applied(), expected);
    EXPECT_FALSE(std::filesystem::exists(store::config_dir() / "revert_all.stop")) << "the window removes its stop";
}

}  // namespace
}  // namespace quarvel::tweaks
