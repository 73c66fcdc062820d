#include "store/app_integration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "apps/startup_programs.h"
#include "platform/sim/sim_integration.h"
#include "platform/text.h"
#include "store/app_settings.h"
#include "test_support.h"

namespace quarvel::store {
namespace {

using platform::Hive;
using platform::RegType;
using platform::sim::SimTask;
using testing::SimulatedHome;

std::string exe() { return platform::path_utf8(platform::own_executable()); }

bool run_value_there(platform::sim::SimPc& pc) { return pc.value(Hive::HKCU, RUN_KEY, APP_RUN_NAME).has_value(); }

std::vector<SimTask> tasks(platform::sim::SimPc& pc) { return platform::sim::scheduled_tasks(pc); }

SimTask our_task(bool highest = true) { return {TASK_NAME, launch_target(), "ONLOGON", highest}; }

TEST(RunAsAdmin, FollowsAutomaticElevationThenTheCompatibilityFlag) {
    struct Case {
        const char* name;
        bool auto_admin;
        std::optional<platform::RegValue> flags;
        bool expected;
    };
    const Case cases[] = {
        {"automatic elevation on", true, std::nullopt, true},
        {"flag among others", false, std::string("~ RUNASADMIN HIGHDPIAWARE"), true},
        {"flag in any letter case", false, std::string("~ RunAsAdmin"), true},
        {"other flags only", false, std::string("~ HIGHDPIAWARE"), false},
        {"no value", false, std::nullopt, false},
        {"a value that is no text", false, std::uint64_t{1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedHome home;
        ASSERT_TRUE(set_auto_admin(c.auto_admin));
        if (c.flags) {
            const bool text = std::holds_alternative<std::string>(*c.flags);
            home.pc->set_value(Hive::HKCU, LAYERS_KEY, exe(), text ? RegType::Sz : RegType::Dword, *c.flags);
        }
        EXPECT_EQ(is_run_as_admin_enabled(), c.expected);
    }
}

TEST(LaunchAtStartup, ElevatedCopyRegistersTheHighestLogonTaskAndNoRunValue) {
    SimulatedHome home;
    home.pc->set_value(Hive::HKCU, RUN_KEY, APP_RUN_NAME, RegType::Sz, launch_target());
    home.pc->clear_command_log();
    EXPECT_EQ(set_launch_at_startup(true), (platform::Result{true, STARTUP_ON_ELEVATED}));
    EXPECT_EQ(tasks(*home.pc), std::vector<SimTask>{our_task()});
    EXPECT_FALSE(run_value_there(*home.pc));
    const auto log = home.pc->command_log();
    const platform::Args create{"schtasks", "/Create", "/TN", "Quarvel Startup", "/TR", "\"" + exe() + "\"",
                                "/SC",      "ONLOGON", "/RL", "HIGHEST",         "/F"};
    EXPECT_NE(std::find(log.begin(), log.end(), create), log.end());
    EXPECT_TRUE(is_launch_at_startup_enabled());
}

TEST(LaunchAtStartup, WhenTheTaskCannotBeMadeTheRunValueTakesOverAndTheOldTaskGoes) {
    SimulatedHome home;
    platform::sim::add_scheduled_task(*home.pc, our_task(false));
    home.pc->set_elevated(false);  // may not create a task with the highest privileges
    EXPECT_EQ(set_launch_at_startup(true), (platform::Result{true, STARTUP_ON}));
    EXPECT_TRUE(tasks(*home.pc).empty());
    EXPECT_EQ(std::get<std::string>(home.pc->value(Hive::HKCU, RUN_KEY, APP_RUN_NAME)->value), launch_target());
}

TEST(LaunchAtStartup, WithoutElevationOrFlagOnlyTheRunValueIsWritten) {
    SimulatedHome home;
    ASSERT_TRUE(set_auto_admin(false));
    EXPECT_EQ(set_launch_at_startup(true), (platform::Result{true, STARTUP_ON}));
    EXPECT_TRUE(tasks(*home.pc).empty());
    EXPECT_TRUE(run_value_there(*home.pc));
}

TEST(LaunchAtStartup, IsOnWithEitherEntryAlone) {
    {
        SimulatedHome home;
        EXPECT_FALSE(is_launch_at_startup_enabled());
        platform::sim::add_scheduled_task(*home.pc, our_task());
        EXPECT_TRUE(is_launch_at_startup_enabled());
    }
    {
        SimulatedHome home;
        home.pc->set_value(Hive::HKCU, RUN_KEY, APP_RUN_NAME, RegType::Sz, launch_target());
        EXPECT_TRUE(is_launch_at_startup_enabled());
    }
}

TEST(LaunchAtStartup, SwitchingOffRemovesBothAndSucceedsWithNeither) {
    SimulatedHome home;
    EXPECT_EQ(set_launch_at_startup(false), (platform::Result{true, STARTUP_OFF}));
    platform::sim::add_scheduled_task(*home.pc, our_task());
    home.pc->set_value(Hive::HKCU, RUN_KEY, APP_RUN_NAME, RegType::Sz, launch_target());
    EXPECT_EQ(set_launch_at_startup(false), (platform::Result{true, STARTUP_OFF}));
    EXPECT_TRUE(tasks(*home.pc).empty());
    EXPECT_FALSE(run_value_there(*home.pc));
}

TEST(LaunchAtStartup, AnElevatedTaskAnUnelevatedCopyCannotDeleteIsReportedAsNeedingRights) {
    SimulatedHome home;
    platform::sim::add_scheduled_task(*home.pc, our_task());
    home.pc->set_value(Hive::HKCU, RUN_KEY, APP_RUN_NAME, RegType::Sz, launch_target());
    home.pc->set_elevated(false);
    EXPECT_EQ(set_launch_at_startup(false), (platform::Result{false, STARTUP_TASK_NEEDS_ADMIN}));
    EXPECT_EQ(tasks(*home.pc).size(), 1u);
    EXPECT_FALSE(run_value_there(*home.pc));  // what could go, went
    EXPECT_TRUE(is_launch_at_startup_enabled());
}

TEST(LaunchAtStartup, WhenNeitherEntryCanBeMadeNothingThatWasThereChanges) {
    SimulatedHome home;
    platform::sim::add_scheduled_task(*home.pc, our_task());
    home.pc->answer({"schtasks", "/Create", "/TN", TASK_NAME, "/TR", launch_target(), "/SC", "ONLOGON", "/RL",
                     "HIGHEST", "/F"},
                    {1, "", "ERROR: The Task Scheduler service is not available.\n"});
    home.pc->refuse_access(Hive::HKCU, RUN_KEY);
    EXPECT_EQ(set_launch_at_startup(true), (platform::Result{false, STARTUP_NOT_CREATED}));
    EXPECT_EQ(tasks(*home.pc), std::vector<SimTask>{our_task()});
}

TEST(AppIntegration, OffWindowsEverythingAnswersWindowsOnly) {
    auto pc = platform::sim::SimPc::create({.default_machine = false});
    auto system = pc->system();
    system->windows = false;
    platform::ScopedSystem guard(system);
    EXPECT_FALSE(is_launch_at_startup_enabled());
    EXPECT_FALSE(is_run_as_admin_enabled());
    EXPECT_EQ(set_launch_at_startup(true), (platform::Result{false, "Windows only."}));
    EXPECT_EQ(uninstall_quarvel(), (platform::Result{false, "Windows only."}));
    EXPECT_TRUE(pc->command_log().empty());
}

// ---------------------------------------------------------------- removal

struct Removal {
    const char* name;
    bool flag = true;
    bool uninstaller = false;
    bool remove_exe = true;
    bool unremovable_task = false;
    const char* message;
};

TEST(Uninstall, NamesWhatItDidInOrder) {
    const Removal cases[] = {
        {.name = "removal script",
         .message = "Uninstalled: startup entry removed, admin flag cleared, saved settings deleted, Quarvel.exe will "
                    "be removed once it closes."},
        {.name = "installer's uninstaller",
         .uninstaller = true,
         .message = "Uninstalled: startup entry removed, admin flag cleared, saved settings deleted, Windows "
                    "uninstaller launched."},
        {.name = "program kept",
         .remove_exe = false,
         .message = "Uninstalled: startup entry removed, admin flag cleared, saved settings deleted."},
        {.name = "no compatibility key",
         .flag = false,
         .remove_exe = false,
         .message = "Uninstalled: startup entry removed, saved settings deleted."},
        {.name = "elevated task left behind",
         .remove_exe = false,
         .unremovable_task = true,
         .message = "Uninstalled: startup entry could not be removed, admin flag cleared, saved settings deleted."},
    };
    for (const Removal& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedHome home;
        home.write("settings.json", "{}");
        if (c.flag) home.pc->set_value(Hive::HKCU, LAYERS_KEY, exe(), RegType::Sz, std::string("~ RUNASADMIN"));
        if (c.uninstaller) platform::sim::place_uninstaller(*home.pc);
        if (c.unremovable_task) {
            platform::sim::add_scheduled_task(*home.pc, our_task());
            home.pc->set_elevated(false);
        }
        EXPECT_EQ(uninstall_quarvel(c.remove_exe), (platform::Result{true, c.message}));
        EXPECT_FALSE(std::filesystem::exists(config_dir()));
        EXPECT_FALSE(home.pc->value(Hive::HKCU, LAYERS_KEY, exe()));

        const auto starts = home.pc->detached_starts();
        const auto started = [&](const std::string& program) {
            return std::any_of(starts.begin(), starts.end(), [&](const platform::Args& args) {
                return !args.empty() && platform::utf8_path(args.front()).filename() == program;
            });
        };
        EXPECT_EQ(started(UNINSTALLER_NAME), c.uninstaller);
        const auto script = platform::known_folder(platform::KnownFolder::Temp) / REMOVAL_SCRIPT_NAME;
        EXPECT_EQ(std::filesystem::exists(script), c.remove_exe && !c.uninstaller);
        // The script learns the executable's path from its environment, never from its text.
        const auto shell_lines = home.pc->shell_line_starts();
        ASSERT_EQ(shell_lines.size(), std::size_t{c.remove_exe && !c.uninstaller});
        if (!shell_lines.empty()) {
            std::filesystem::path preferred = platform::own_executable();
            const std::string exe_variable = platform::path_utf8(preferred.make_preferred());
            const auto& environment = shell_lines.front().environment;
            EXPECT_TRUE(std::any_of(environment.begin(), environment.end(),
                                    [&](const auto& variable) { return variable.value == exe_variable; }));
        }
    }
}

TEST(Uninstall, DeletesTheBackupOfSwitchedOffStartupAppsWithTheProgramsOwnKey) {
    SimulatedHome home;
    home.pc->set_value(Hive::HKCU, apps::STARTUP_BACKUP_KEY, "Steam", RegType::Sz, std::string("steam.exe -silent"));
    EXPECT_EQ(uninstall_quarvel(false),
              (platform::Result{true, "Uninstalled: startup entry removed, startup app backup deleted, saved settings "
                                      "deleted."}));
    EXPECT_FALSE(home.pc->key_exists(Hive::HKCU, apps::OWN_SOFTWARE_KEY));
}

TEST(Uninstall, NothingWritesTheStoreAgainAfterwards) {
    SimulatedHome home;
    mark_applied("tweak:before");
    ASSERT_TRUE(save_prefs(default_prefs()));
    uninstall_quarvel(false);
    EXPECT_TRUE(saving_stopped());
    EXPECT_FALSE(save_prefs(default_prefs()));
    mark_applied("tweak:after");
    mark_reverted("tweak:before");
    EXPECT_FALSE(save_applied({"tweak:again"}));
    EXPECT_FALSE(write_json_file_atomic(config_dir() / "games.json", Json::array()));
    EXPECT_FALSE(std::filesystem::exists(config_dir()));
}

TEST(Uninstall, NeverFollowsALinkOutOfTheSettingsFolder) {
    SimulatedHome home;
    const auto outside = home.pc->dir() / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "mine";
    home.write("settings.json", "{}");
    std::error_code error;
    std::filesystem::create_directory_symlink(outside, config_dir() / "link", error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    uninstall_quarvel(false);
    EXPECT_FALSE(std::filesystem::exists(config_dir()));
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
}

}  // namespace
}  // namespace quarvel::store
