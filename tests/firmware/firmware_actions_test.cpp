// The DEP boot policy through bcdedit and the restart into the firmware settings.

#include "firmware/firmware_actions.h"
#include "firmware_machine.h"

namespace quarvel::firmware {
namespace {

using platform::Args;
using platform::sim::boot_nx_policy;
using platform::sim::firmware_restart_requests;
using testing::CommandAnswer;
using testing::FirmwareMachine;
using testing::SimPc;

const Args BCD_LISTING{"bcdedit", "/enum", "{current}"};

bool ran(SimPc& pc, const Args& args) {
    for (const Args& each : pc.command_log()) {
        if (each == args) return true;
    }
    return false;
}

using DepPolicy = FirmwareMachine;

TEST_F(DepPolicy, ReadsOnlyALineThatStartsWithNxAndAlwaysOn) {
    const struct {
        const char* listing;
        bool applied;
    } cases[] = {
        {"identifier              {current}\r\nnx                      AlwaysOn\r\nbootmenupolicy Standard\r\n", true},
        {"  NX \t   alwayson\r\n", true},
        {"nx\tAlwaysOn", true},
        {"nx                      OptIn\r\n", false},
        {"description             nx AlwaysOn\r\n", false},
        {"nxAlwaysOn\r\n", false},
        {"nx\r\nAlwaysOn\r\n", false},
    };
    const tweaks::TweakEngine dep = nx_dep_toggle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listing);
        pc->answer(BCD_LISTING, {0, c.listing, ""});
        EXPECT_EQ(dep.is_applied(), c.applied);
    }
    pc->answer(BCD_LISTING, {1, "nx AlwaysOn", ""});
    EXPECT_FALSE(dep.is_applied()) << "a failed run";
}

TEST_F(DepPolicy, AppliesAndRevertsTheRunningBootEntry) {
    const tweaks::TweakEngine dep = nx_dep_toggle();
    EXPECT_TRUE(dep.slow);
    EXPECT_FALSE(dep.is_applied()) << "Windows' default OptIn";

    EXPECT_EQ(dep.apply(), (Result{true, DEP_APPLIED}));
    EXPECT_TRUE(ran(*pc, {"bcdedit", "/set", "{current}", "nx", "AlwaysOn"}));
    EXPECT_EQ(boot_nx_policy(*pc), "AlwaysOn");
    EXPECT_TRUE(dep.is_applied());

    EXPECT_EQ(dep.revert(), (Result{true, DEP_REVERTED}));
    EXPECT_TRUE(ran(*pc, {"bcdedit", "/set", "{current}", "nx", "OptIn"}));
    EXPECT_EQ(boot_nx_policy(*pc), "OptIn");
    EXPECT_FALSE(dep.is_applied());
}

TEST_F(DepPolicy, FailsWithBcdeditsWordsOrTheAdminText) {
    pc->set_elevated(false);
    const tweaks::TweakEngine dep = nx_dep_toggle();
    const std::string refusal = "The boot configuration data store could not be opened.\nAccess is denied.";
    EXPECT_EQ(dep.apply(), (Result{false, refusal}));
    EXPECT_EQ(dep.revert(), (Result{false, refusal}));
    EXPECT_FALSE(dep.is_applied());
    EXPECT_EQ(boot_nx_policy(*pc), "OptIn");

    pc->answer({"bcdedit", "/set", "{current}", "nx", "AlwaysOn"}, {1, "", ""});
    EXPECT_EQ(dep.apply(), (Result{false, platform::NEEDS_ADMIN}));
}

TEST_F(DepPolicy, TouchesNothingElsewhere) {
    auto off_windows = elsewhere();
    pc->clear_command_log();
    const tweaks::TweakEngine dep = nx_dep_toggle();
    EXPECT_FALSE(dep.is_applied());
    EXPECT_EQ(dep.apply(), (Result{false, platform::WINDOWS_ONLY}));
    EXPECT_EQ(dep.revert(), (Result{false, platform::WINDOWS_ONLY}));
    EXPECT_TRUE(pc->command_log().empty());
}

using FirmwareRestart = FirmwareMachine;

TEST_F(FirmwareRestart, AsksWindowsForARestartIntoTheFirmwareSettings) {
    EXPECT_EQ(restart_to_bios(), (Result{true, FIRMWARE_RESTARTING}));
    EXPECT_TRUE(ran(*pc, {"shutdown", "/r", "/fw", "/t", "0"}));
    EXPECT_EQ(firmware_restart_requests(*pc), 1);
}

TEST_F(FirmwareRestart, FailsWithTheToolsWordsOrTheUefiHint) {
    pc->set_elevated(false);
    EXPECT_EQ(restart_to_bios(), (Result{false, "Access is denied.(5)"}));
    EXPECT_EQ(firmware_restart_requests(*pc), 0);

    pc->answer({"shutdown", "/r", "/fw", "/t", "0"}, {1, "", ""});
    EXPECT_EQ(restart_to_bios(), (Result{false, FIRMWARE_RESTART_REFUSED}));

    auto off_windows = elsewhere();
    pc->clear_command_log();
    EXPECT_EQ(restart_to_bios(), (Result{false, platform::WINDOWS_ONLY}));
    EXPECT_TRUE(pc->command_log().empty());
}

}  // namespace
}  // namespace quarvel::firmware
