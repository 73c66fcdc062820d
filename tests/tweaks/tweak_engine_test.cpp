// The factories' own rules: typed comparisons, delete-or-value reverts, stopping at the
// first failure, and the reading of `sc` and `powercfg` output.

#include "sim_machine.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/tweak_engine.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

// Engines built by the toggle factories, and ready-made general tweaks, are run against a
// simulated PC, then judged by the Result they return and by the registry, service state or
// command log left behind. Registry tests plant values directly, so a live check can be tried
// against states that apply would not produce. Service and power plan tests can also override the
// answer to one exact command line, which feeds the parsers chosen output or makes a chosen step
// fail. Each test starts from a fresh machine, but inside a test the order matters, because later
// checks build on what earlier calls left.
constexpr const char* KEY = R"(Software\Quarvel Tests)";

using RegistryToggle = SimMachine;

TEST_F(RegistryToggle, ComparesTypeAndValue) {
    // The last two fields are the applied and the reverted value: 0 and 1 here, "Deny" and "Allow"
    // for the text toggle.
    const TweakEngine number = make_reg_toggle({Hive::HKCU, KEY, "Number", 0u, 1u});
    const TweakEngine text = make_reg_toggle({Hive::HKCU, KEY, "Text", "Deny", "Allow"});
    EXPECT_FALSE(number.is_applied()) << "missing value";

    // The digits match but the type does not. Comparing by text alone would wrongly report this
    // state as applied.
    pc->set_value(Hive::HKCU, KEY, "Number", RegType::Sz, std::string("0"));
    EXPECT_FALSE(number.is_applied()) << "REG_SZ \"0\" is not the DWORD 0";
    pc->set_value(Hive::HKCU, KEY, "Number", RegType::Dword, std::uint64_t{0});
    EXPECT_TRUE(number.is_applied());

    pc->set_value(Hive::HKCU, KEY, "Text", RegType::Dword, std::uint64_t{0});
    EXPECT_FALSE(text.is_applied()) << "a DWORD never matches a text";
    pc->set_value(Hive::HKCU, KEY, "Text", RegType::Sz, std::string("Deny"));
    EXPECT_TRUE(text.is_applied());
}

TEST_F(RegistryToggle, DeleteRevertSucceedsWhenTheValueIsAlreadyGone) {
    const TweakEngine toggle = make_reg_toggle({Hive::HKCU, KEY, "Delay", 0u, DELETE_ON_REVERT});
    // Nothing has been written yet, so there is no value to delete. The wanted end state already
    // holds, and revert reports success.
    EXPECT_EQ(toggle.revert(), (Result{true, "Reverted."}));
    ASSERT_TRUE(toggle.apply().ok);
    // This time revert has a value to delete, and the result is the same as when there was none.
    EXPECT_EQ(toggle.revert(), (Result{true, "Reverted."}));
    EXPECT_FALSE(pc->value(Hive::HKCU, KEY, "Delay"));
}

TEST_F(RegistryToggle, MultiValueRevertOfAMissingKeyRecreatesTheSetEntries) {
    const GeneralTweak& notifications = *find_general_tweak("disable_notifications");
    const std::string policy = R"(SOFTWARE\Policies\Microsoft\Windows\Explorer)";
    const std::string push = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\PushNotifications)";
    // With the whole key gone, revert has to create it again to store ToastEnabled = 1, while the
    // policy value, which revert deletes, simply stays absent.
    pc->remove_key(Hive::HKCU, push);
    EXPECT_EQ(notifications.revert(), (Result{true, "Reverted."}));
    EXPECT_FALSE(pc->value(Hive::HKCU, policy, "DisableNotificationCenter"));
    EXPECT_EQ(pc->value(Hive::HKCU, push, "ToastEnabled")->value, RegValue(std::uint64_t{1}));

    // Applied only when every entry holds its value.
    pc->set_value(Hive::HKCU, policy, "DisableNotificationCenter", RegType::Dword, std::uint64_t{1});
    // After the revert ToastEnabled is still 1, so only one of the two entries holds its applied
    // value, and one is not enough.
    EXPECT_FALSE(notifications.is_applied());
    pc->set_value(Hive::HKCU, push, "ToastEnabled", RegType::Dword, std::uint64_t{0});
    EXPECT_TRUE(notifications.is_applied());
}

TEST_F(RegistryToggle, MultiValueStopsAtTheFirstFailureAndKeepsWhatWasWritten) {
    // The entry that will fail sits in the middle, so the test can tell what was done before the
    // failure from what was left undone after it.
    const TweakEngine toggle = make_reg_multi_toggle({
        {Hive::HKCU, std::string(KEY) + R"(\One)", "V", 1u, 0u},
        {Hive::HKCU, std::string(KEY) + R"(\Locked)", "V", 1u, 0u},
        {Hive::HKCU, std::string(KEY) + R"(\Three)", "V", 1u, DELETE_ON_REVERT},
    });
    pc->refuse_access(Hive::HKCU, std::string(KEY) + R"(\Locked)");

    EXPECT_EQ(toggle.apply(), (Result{false, platform::NEEDS_ADMIN}));
    // There is no rollback: the first entry keeps its new value although apply as a whole failed.
    EXPECT_EQ(pc->value(Hive::HKCU, std::string(KEY) + R"(\One)", "V")->value, RegValue(std::uint64_t{1}));
    EXPECT_FALSE(pc->value(Hive::HKCU, std::string(KEY) + R"(\Three)", "V")) << "written after the failure";
    EXPECT_FALSE(toggle.is_applied());

    // Apply did not get as far as this value, so it is planted by hand. Without it, the last check
    // could not tell a skipped delete from a value that was not there.
    pc->set_value(Hive::HKCU, std::string(KEY) + R"(\Three)", "V", RegType::Dword, std::uint64_t{1});
    // Revert walks the entries in the same order as apply: the first goes back to 0, the second is
    // refused, and the third is not deleted.
    EXPECT_EQ(toggle.revert(), (Result{false, platform::NEEDS_ADMIN}));
    EXPECT_EQ(pc->value(Hive::HKCU, std::string(KEY) + R"(\One)", "V")->value, RegValue(std::uint64_t{0}));
    EXPECT_TRUE(pc->value(Hive::HKCU, std::string(KEY) + R"(\Three)", "V")) << "deleted after the failure";
}

TEST_F(RegistryToggle, MouseAccelerationReadsOnlyTheSpeed) {
    const GeneralTweak& mouse = *find_general_tweak("disable_mouse_acceleration");
    // Only MouseSpeed is changed here. The thresholds keep their default values, which shows that
    // the live check does not look at them.
    pc->set_value(Hive::HKCU, R"(Control Panel\Mouse)", "MouseSpeed", RegType::Sz, std::string("0"));
    EXPECT_TRUE(mouse.is_applied()) << "thresholds still 6 and 10";
    // The speed is stored as text, so the number 0 under the same name does not count as applied.
    pc->set_value(Hive::HKCU, R"(Control Panel\Mouse)", "MouseSpeed", RegType::Dword, std::uint64_t{0});
    EXPECT_FALSE(mouse.is_applied());
}

TEST_F(RegistryToggle, ClassicMenuRevertWithoutTheKeyAndItsParentStays) {
    const GeneralTweak& menu = *find_general_tweak("classic_right_click");
    // The key does not exist yet, and revert still succeeds with its usual message.
    EXPECT_EQ(menu.revert(), (Result{true, "Restored the Windows 11 right-click menu."}));
    ASSERT_TRUE(menu.apply().ok);
    EXPECT_EQ(pc->value(Hive::HKCU, CLASSIC_MENU_CLSID_PATH, "")->value, RegValue(std::string()));
    ASSERT_TRUE(menu.revert().ok);
    EXPECT_FALSE(pc->key_exists(Hive::HKCU, CLASSIC_MENU_CLSID_PATH));
    // Revert removes only the inner key that is the setting. The CLSID key above it, created along
    // with it by apply, is left behind.
    EXPECT_TRUE(pc->key_exists(Hive::HKCU, R"(SOFTWARE\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2})"));
}

// ---------------------------------------------------------------- services

using ServiceToggle = SimMachine;

TEST_F(ServiceToggle, ReadsTheStartTypeWord) {
    const TweakEngine toggle = make_service_toggle("Demo");
    // The line counts when START_TYPE is followed by a number and the word for disabled, whatever
    // the spacing or letter case. The exit code is checked too: the 1060 row contains a matching
    // line and is still not applied, because the command failed.
    const struct {
        CommandAnswer answer;
        bool applied;
    } cases[] = {
        {{0, "SERVICE_NAME: Demo\n        START_TYPE         : 4   DISABLED\n"}, true},
        {{0, "SERVICE_NAME: Demo\n        START_TYPE         : 3   DEMAND_START\n"}, false},
        {{0, "START_TYPE:4 disabled"}, true},
        {{0, "START_TYPE : DISABLED"}, false},  // no number: not the line sc prints
        {{1060, "[SC] OpenService FAILED 1060:\n\nSTART_TYPE : 4 DISABLED"}, false},
        {{0, ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.out);
        // The answer is registered again under the same command line, and the newest one is used,
        // so one toggle can serve all the rows.
        pc->answer({"sc", "qc", "Demo"}, c.answer);
        EXPECT_EQ(toggle.is_applied(), c.applied);
    }
}

TEST_F(ServiceToggle, FailingConfigGivesItsOutputOrTheAdminText) {
    const TweakEngine toggle = make_service_toggle("Demo");
    // Apply and revert differ only in the last argument, so each can be given its own failure. The
    // failure that has text to pass on returns it unchanged, and the other falls back to the
    // shared admin text.
    pc->answer({"sc", "config", "Demo", "start=", "disabled"}, {5, "", ""});
    pc->answer({"sc", "config", "Demo", "start=", "demand"}, {1072, "[SC] ChangeServiceConfig FAILED 1072:", ""});
    EXPECT_EQ(toggle.apply(), (Result{false, platform::NEEDS_ADMIN}));
    EXPECT_EQ(toggle.revert(), (Result{false, "[SC] ChangeServiceConfig FAILED 1072:"}));
}

TEST_F(ServiceToggle, DisablingStopsTheServiceAndRevertLeavesItStopped) {
    const GeneralTweak& search = *find_general_tweak("disable_search_indexing");
    // The service must be running at the start, or finding it stopped after apply would prove
    // nothing.
    ASSERT_TRUE(platform::sim::service_running(*pc, "WSearch"));
    ASSERT_TRUE(search.apply().ok);
    EXPECT_FALSE(platform::sim::service_running(*pc, "WSearch"));
    EXPECT_EQ(pc->value(Hive::HKLM, R"(SYSTEM\CurrentControlSet\Services\WSearch)", "Start")->value,
              RegValue(std::uint64_t{4}));
    ASSERT_TRUE(search.revert().ok);
    // Revert puts the start type back to demand, number 3, but does not start the service, so it
    // stays stopped until something asks for it.
    EXPECT_FALSE(platform::sim::service_running(*pc, "WSearch"));
    EXPECT_EQ(pc->value(Hive::HKLM, R"(SYSTEM\CurrentControlSet\Services\WSearch)", "Start")->value,
              RegValue(std::uint64_t{3}));
}

TEST_F(ServiceToggle, ApplySucceedsWhenTheServiceWasNotRunning) {
    const GeneralTweak& bluetooth = *find_general_tweak("disable_bluetooth");
    // The first stop makes sure the service is down. The second shows that stopping it again is an
    // error, which is the error apply will meet and must not pass on.
    ASSERT_TRUE(platform::run_cmd({"sc", "stop", "bthserv"}).ok);
    EXPECT_FALSE(platform::run_cmd({"sc", "stop", "bthserv"}).ok) << "stopping a stopped service fails";
    EXPECT_EQ(bluetooth.apply(), (Result{true, "Disabled the bthserv service."}));
}

// ---------------------------------------------------------------- power plans

using PowerPlanTweaks = SimMachine;

TEST_F(PowerPlanTweaks, TakesTheNewSchemesGuidFromTheOutput) {
    const GeneralTweak& plan = *find_general_tweak("custom_powerplan");
    const platform::Args duplicate{"powercfg", "/duplicatescheme", POWERCFG_BALANCED_GUID};

    // The duplicate command gets a prepared answer with a made-up GUID, so finding that GUID in
    // later commands shows it was read from this output. Activation of it is answered by hand as
    // well.
    pc->answer(duplicate, {0, "Power Scheme GUID: 3fa9c2d1-77b0-4c55-9e0a-1d2c3b4a5f60  (Balanced)\n"});
    pc->answer({"powercfg", "/setactive", "3fa9c2d1-77b0-4c55-9e0a-1d2c3b4a5f60"}, {0, ""});
    ASSERT_TRUE(plan.apply().ok);
    const auto log = pc->command_log();
    // This guards the index below: with fewer than four entries, the unsigned subtraction would
    // wrap around and read outside the log.
    ASSERT_GE(log.size(), 5u);
    // Renaming is the fourth command from the end and activation the last, which leaves two
    // commands between them. The new scheme therefore becomes active only after it has been named.
    EXPECT_EQ(log[log.size() - 4],
              (platform::Args{"powercfg", "/changename", "3fa9c2d1-77b0-4c55-9e0a-1d2c3b4a5f60", "Quarvel Ultimate",
                              "Created by Quarvel"}));
    EXPECT_EQ(log.back(), (platform::Args{"powercfg", "/setactive", "3fa9c2d1-77b0-4c55-9e0a-1d2c3b4a5f60"}));

    // The command succeeds, but its output has no GUID, a shortened one, or nothing. Apply must
    // stop with its own message rather than go on with a bad identifier.
    for (const char* output : {"Power Scheme GUID: (Balanced)", "3fa9c2d1-77b0-4c55", ""}) {
        SCOPED_TRACE(output);
        pc->answer(duplicate, {0, output});
        EXPECT_EQ(plan.apply(), (Result{false, "Could not read the new power scheme's ID."}));
    }
    // Here the command itself fails, which is reported differently from output that cannot be
    // read.
    pc->answer(duplicate, {1, ""});
    EXPECT_EQ(plan.apply(), (Result{false, platform::NEEDS_ADMIN}));
}

TEST_F(PowerPlanTweaks, ActivationFailureHasItsOwnText) {
    const GeneralTweak& plan = *find_general_tweak("custom_powerplan");
    pc->answer({"powercfg", "/duplicatescheme", POWERCFG_BALANCED_GUID},
               {0, "Power Scheme GUID: 3fa9c2d1-77b0-4c55-9e0a-1d2c3b4a5f60  (Balanced)"});
    // Duplicating works and only the last step fails. That step has a fixed message of its own and
    // does not use the admin text.
    pc->answer({"powercfg", "/setactive", "3fa9c2d1-77b0-4c55-9e0a-1d2c3b4a5f60"}, {1, ""});
    EXPECT_EQ(plan.apply(), (Result{false, "Could not activate the new power plan."}));
}

TEST_F(PowerPlanTweaks, EveryApplyCreatesOneMorePlan) {
    const GeneralTweak& plan = *find_general_tweak("custom_powerplan");
    // No answers are prepared here, so the simulator carries out the commands and keeps the
    // schemes they create.
    ASSERT_TRUE(plan.apply().ok);
    const std::string first = platform::sim::active_power_scheme(*pc);
    ASSERT_TRUE(plan.apply().ok);
    const std::string second = platform::sim::active_power_scheme(*pc);
    EXPECT_NE(first, second);
    EXPECT_EQ(platform::sim::power_scheme_name(*pc, first), "Quarvel Ultimate");
    EXPECT_EQ(platform::sim::power_scheme_name(*pc, second), "Quarvel Ultimate");
    const Result list = platform::run_cmd({"powercfg", "/list"});
    // The active scheme's line ends in an asterisk. The older plan's name is followed directly by
    // a line break, so it is still listed but no longer active.
    EXPECT_NE(list.message.find(second + "  (Quarvel Ultimate) *"), std::string::npos) << list.message;
    EXPECT_NE(list.message.find(first + "  (Quarvel Ultimate)\n"), std::string::npos) << list.message;

    // Revert switches back to the balanced scheme without deleting anything, so the plans made by
    // earlier applies stay in the list.
    ASSERT_TRUE(plan.revert().ok);
    EXPECT_EQ(platform::sim::active_power_scheme(*pc), POWERCFG_BALANCED_GUID);
    EXPECT_EQ(platform::sim::power_scheme_name(*pc, second), "Quarvel Ultimate") << "the plan stays installed";
}

TEST_F(PowerPlanTweaks, CoreParkingReadsTheAcIndex) {
    const GeneralTweak& parking = *find_general_tweak("disable_core_parking");
    const platform::Args query{"powercfg", "/query", "SCHEME_CURRENT", "SUB_PROCESSOR", "CPMINCORES"};
    const struct {
        CommandAnswer answer;
        bool applied;
    } cases[] = {
        {{0, "    Current AC Power Setting Index: 0x00000064\n    Current DC Power Setting Index: 0x00000000"}, true},
        {{0, "    Current AC Power Setting Index: 0x00000000\n    Current DC Power Setting Index: 0x00000064"}, false},
        {{0, "Current AC Power Setting Index:0x00000063"}, false},
        {{0, "Current AC Power Setting Index: 0x000000FF"}, true},
        {{0, "Current AC Power Setting Index: 100"}, false},
        {{1, "Current AC Power Setting Index: 0x00000064"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.out);
        pc->answer(query, c.answer);
        EXPECT_EQ(parking.is_applied(), c.applied);
    }
}

TEST_F(PowerPlanTweaks, CoreParkingFailureTakesTheFirstWordsItHas) {
    const GeneralTweak& parking = *find_general_tweak("disable_core_parking");
    const platform::Args ac{"powercfg", "/setacvalueindex", "SCHEME_CURRENT", "SUB_PROCESSOR", "CPMINCORES", "100"};
    const platform::Args activate{"powercfg", "/setactive", "SCHEME_CURRENT"};
    // Both steps are set to fail, and the message of the earlier one is returned.
    pc->answer(ac, {1, "ac refused"});
    pc->answer(activate, {1, "activation refused"});
    EXPECT_EQ(parking.apply(), (Result{false, "ac refused"}));
    // With the AC step now succeeding, the activation answer set above is still in force, so its
    // message comes through.
    pc->answer(ac, {0, ""});
    EXPECT_EQ(parking.apply(), (Result{false, "activation refused"}));
    // Activation still fails, but with no words from either step the shared admin text takes their
    // place.
    pc->answer(activate, {1, ""});
    EXPECT_EQ(parking.apply(), (Result{false, platform::NEEDS_ADMIN}));
}

}  // namespace
}  // namespace quarvel::tweaks
