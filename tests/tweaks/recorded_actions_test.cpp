// The use case behind every Apply and Revert: run, log, record; and the rule of
// what counts as applied.

#include "tweaks/recorded_actions.h"

#include <mutex>
#include <stdexcept>

#include "sim_machine.h"
#include "store/app_settings.h"
#include "tweaks/record_keys.h"
#include "tweaks/tweak_state.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;
using Entries = std::vector<std::pair<std::string, bool>>;

class LogRecorder {
public:
    LogAction callback() {
        return [this](const std::string& message, bool ok) {
            std::lock_guard guard(lock_);
            entries_.emplace_back(message, ok);
        };
    }
    Entries entries() const {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    mutable std::mutex lock_;
    Entries entries_;
};

const GeneralTweak& tweak(std::string_view key) {
    const auto* found = find_general_tweak(key);
    if (found == nullptr) throw std::runtime_error("no tweak " + std::string(key));
    return *found;
}

const TweakPair& pair_titled(std::string_view row_title) {
    for (const auto& pair : TWEAK_PAIRS) {
        if (pair.row_title == row_title) return pair;
    }
    throw std::runtime_error("no pair " + std::string(row_title));
}

RecordedToggle game_mode_toggle() {
    const auto& pair = pair_titled("Windows Game Mode");
    return boost_pair_toggle(pair, *find_module(pair.apply_title), *find_module(pair.revert_title));
}

TEST(RecordKeys, EachChangeHasItsPrefix) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {tweak_record_key("disable_cortana"), "tweak:disable_cortana"},
        {boost_record_key("Windows Game Mode"), "boost:Windows Game Mode"},
        {std::string(BACKGROUND_APPS_RECORD_KEY), "boost:background_apps"},
        {net_record_key("nagle"), "net:nagle"},
        {std::string(NX_DEP_RECORD_KEY), "bios:nx_dep"},
        {gpu_power_mode_record_key("NVIDIA"), "gpu:power_mode:NVIDIA"},
        {gpu_setting_record_key("vsync"), "gpu:vsync"},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(key, expected);
}

using RecordedActions = SimMachine;

TEST_F(RecordedActions, ApplyLogsAndRecordsRevertLogsAndForgets) {
    struct Case {
        std::string name;
        RecordedToggle toggle;
        std::string apply_label;
        std::string revert_label;
    };
    const std::vector<Case> cases{
        {"general tweak", tweak_toggle(tweak("disable_cortana")), "Disable Cortana", "Disable Cortana"},
        {"boost pair", game_mode_toggle(), "Enable Windows Game Mode", "Disable Windows Game Mode"},
        {"background apps", background_apps_toggle(), "Background app priority", "Background app priority"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRecorder log;
        const Result applied = run_toggle(c.toggle, TweakAction::apply, log.callback());
        ASSERT_TRUE(applied.ok) << applied.message;
        EXPECT_TRUE(is_recorded(c.toggle));
        EXPECT_TRUE(store::is_marked_applied(c.toggle.record_key));

        const Result reverted = run_toggle(c.toggle, TweakAction::revert, log.callback());
        ASSERT_TRUE(reverted.ok) << reverted.message;
        EXPECT_FALSE(is_recorded(c.toggle));
        EXPECT_EQ(log.entries(), (Entries{{c.apply_label + ": " + applied.message, true},
                                          {c.revert_label + ": " + reverted.message, true}}));
    }
    EXPECT_TRUE(store::load_applied().empty());
}

TEST_F(RecordedActions, AFailureIsLoggedAndLeavesTheRecordAsItWas) {
    const auto& edge = tweak("disable_edge_background");  // an HKLM value
    LogRecorder log;
    pc->set_elevated(false);
    const Result refused = run_tweak_action(edge, TweakAction::apply, log.callback());
    EXPECT_EQ(refused, (Result{false, platform::NEEDS_ADMIN}));
    EXPECT_FALSE(store::is_marked_applied("tweak:disable_edge_background"));

    pc->set_elevated(true);
    ASSERT_TRUE(run_tweak_action(edge, TweakAction::apply, {}).ok);
    pc->set_elevated(false);
    EXPECT_FALSE(run_tweak_action(edge, TweakAction::revert, log.callback()).ok);
    EXPECT_TRUE(store::is_marked_applied("tweak:disable_edge_background"));
    EXPECT_EQ(log.entries(), (Entries{{std::string("Disable Edge Background Tasks: ") + platform::NEEDS_ADMIN, false},
                                      {std::string("Disable Edge Background Tasks: ") + platform::NEEDS_ADMIN, false}}));
}

TEST_F(RecordedActions, AChangeThatRaisesFailsWithItsText) {
    LogRecorder log;
    const RecordedToggle raising{.record_key = "tweak:raising",
                                 .apply = []() -> Result { throw std::runtime_error("registry on fire"); },
                                 .apply_label = "Raising",
                                 .revert = []() -> Result { throw 42; },
                                 .revert_label = "Raising"};
    store::mark_applied("tweak:raising");
    EXPECT_EQ(run_toggle(raising, TweakAction::apply, log.callback()), (Result{false, "registry on fire"}));
    EXPECT_EQ(run_toggle(raising, TweakAction::revert, log.callback()), (Result{false, "Unknown error."}));
    EXPECT_TRUE(store::is_marked_applied("tweak:raising"));
    EXPECT_EQ(log.entries(), (Entries{{"Raising: registry on fire", false}, {"Raising: Unknown error.", false}}));
}

TEST_F(RecordedActions, ABatchRunsOnPastFailuresAndNamesItsSuccesses) {
    pc->set_elevated(false);  // the HKLM tweak fails, the HKCU ones around it do not
    const std::vector<const GeneralTweak*> batch{&tweak("disable_cortana"), &tweak("disable_edge_background"),
                                                 &tweak("show_hidden_files")};
    LogRecorder log;
    EXPECT_EQ(run_tweak_batch(batch, TweakAction::apply, log.callback()),
              (std::vector<std::string>{"disable_cortana", "show_hidden_files"}));
    EXPECT_EQ(log.entries().size(), batch.size());
    EXPECT_EQ(store::load_applied(), (std::set<std::string>{"tweak:disable_cortana", "tweak:show_hidden_files"}));
}

TEST_F(RecordedActions, ActiveRuleLiveCheckThenRecord) {
    const auto& extensions = tweak("show_file_extensions");  // a registry check
    const auto& sysmain = tweak("disable_sysmain");          // a slow check
    KnownTweakStates known;
    EXPECT_FALSE(tweak_active(extensions, known));
    ASSERT_TRUE(extensions.apply().ok);
    EXPECT_TRUE(tweak_active(extensions, known)) << "the live check says so";
    ASSERT_TRUE(extensions.revert().ok);
    store::mark_applied("tweak:show_file_extensions");
    EXPECT_FALSE(tweak_active(extensions, known)) << "recorded, but put back behind the program's back";
    EXPECT_EQ(tweak_state(extensions, known), TweakState::reset_by_windows);

    pc->clear_command_log();
    EXPECT_FALSE(tweak_active(sysmain, known));
    store::mark_applied("tweak:disable_sysmain");
    EXPECT_TRUE(tweak_active(sysmain, known));
    known.set("disable_sysmain", false);
    EXPECT_EQ(tweak_state(sysmain, known), TweakState::reset_by_windows) << "the known answer wins over the record";
    EXPECT_TRUE(pc->command_log().empty()) << "a slow check never runs here";
    EXPECT_EQ(count_active_tweaks(GENERAL_TWEAKS, known), 0);
    EXPECT_EQ(count_tweaks_in(GENERAL_TWEAKS, known, TweakState::reset_by_windows), 2);
    known.set("disable_sysmain", true);
    EXPECT_EQ(count_active_tweaks(GENERAL_TWEAKS, known), 1);
}

TEST_F(RecordedActions, CheckedStateLiveCheckThenRecord) {
    const std::function<bool()> yes = [] { return true; };
    const std::function<bool()> no = [] { return false; };
    const std::function<bool()> fails = []() -> bool { throw std::runtime_error("bcdedit is missing"); };
    const struct {
        const char* what;
        std::function<bool()> check;
        std::string_view key;
        bool recorded;
        TweakState expected;
    } cases[] = {
        {"the check says yes", yes, "bios:nx_dep", false, TweakState::active},
        {"no, and nothing recorded", no, "bios:nx_dep", false, TweakState::inactive},
        {"no, but recorded: put back behind our back", no, "bios:nx_dep", true, TweakState::reset_by_windows},
        {"a failed check, recorded", fails, "bios:nx_dep", true, TweakState::active},
        {"a failed check, nothing recorded", fails, "bios:nx_dep", false, TweakState::inactive},
        {"no check at all, recorded", {}, "bios:nx_dep", true, TweakState::active},
        {"no key", no, "", true, TweakState::inactive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.recorded) {
            store::mark_applied("bios:nx_dep");
        } else {
            store::mark_reverted("bios:nx_dep");
        }
        EXPECT_EQ(checked_state(c.check, c.key), c.expected);
        EXPECT_EQ(safe_call_bool(c.check, c.key), c.expected != TweakState::inactive);
    }
}

}  // namespace
}  // namespace quarvel::tweaks
