// Every general tweak on the simulated gaming PC: it starts as Windows ships it,
// applying puts it in force and its check follows, reverting takes it back.

#include <map>

#include "sim_machine.h"
#include "tweaks/general_tweaks.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

struct Messages {
    std::string applied;
    std::string reverted;
};

// The engines with texts of their own; the registry tweaks say "Applied." and "Reverted.".
const std::map<std::string, Messages> OWN_MESSAGES{
    {"disable_bluetooth", {"Disabled the bthserv service.", "Restored the bthserv service to Manual start."}},
    {"disable_search_indexing", {"Disabled the WSearch service.", "Restored the WSearch service to Manual start."}},
    {"disable_sysmain", {"Disabled the SysMain service.", "Restored the SysMain service to Manual start."}},
    {"custom_powerplan",
     {"Created and activated the Quarvel Ultimate power plan.", "Switched back to the Balanced power plan."}},
    {"disable_core_parking", {"Disabled core parking (min cores set to 100%).", "Restored default core parking."}},
    {"classic_right_click",
     {"Classic menu enabled — restart Explorer or sign out for it to appear everywhere.",
      "Restored the Windows 11 right-click menu."}},
    {"disable_mouse_acceleration",
     {"Mouse acceleration disabled — sign out or restart to fully apply.", "Restored default mouse acceleration."}},
    {"disable_sticky_keys", {"Sticky Keys disabled.", "Sticky Keys restored to default."}},
    {"disable_filter_keys", {"Filter Keys disabled.", "Filter Keys restored to default."}},
    {"disable_toggle_keys", {"Toggle Keys disabled.", "Toggle Keys restored to default."}},
};

// A key without an entry gets the standard pair: disable_widgets yields "Applied." and
// "Reverted.". A tweak that gains its own wording therefore needs an entry in the map, or its test
// fails on the message.
Messages messages_of(const std::string& key) {
    auto found = OWN_MESSAGES.find(key);
    return found == OWN_MESSAGES.end() ? Messages{"Applied.", "Reverted."} : found->second;
}

// Uses WithParamInterface, not TestWithParam, because SimMachine already brings in the test base
// class and TestWithParam would add a second one.
class EveryGeneralTweak : public SimMachine, public ::testing::WithParamInterface<std::size_t> {
protected:
    // The parameter is an index into the table, and the reference binds to the real entry, so the
    // tests run the same callables the program does.
    const GeneralTweak& tweak = GENERAL_TWEAKS[GetParam()];
};

TEST_P(EveryGeneralTweak, AppliesAndRevertsWithItsCheckFollowing) {
    const Messages expected = messages_of(tweak.key);
    EXPECT_FALSE(tweak.is_applied()) << "a fresh machine already has it";

    EXPECT_EQ(tweak.apply(), (Result{true, expected.applied}));
    EXPECT_TRUE(tweak.is_applied());
    // The repeated call has to succeed as well, but its message is left open. The same holds for
    // the second revert below, where a value that revert deletes is already gone.
    EXPECT_EQ(tweak.apply().ok, true) << "applying twice";
    EXPECT_TRUE(tweak.is_applied());

    EXPECT_EQ(tweak.revert(), (Result{true, expected.reverted}));
    EXPECT_FALSE(tweak.is_applied());
    EXPECT_TRUE(tweak.revert().ok) << "reverting twice";
    EXPECT_FALSE(tweak.is_applied());
}

TEST_P(EveryGeneralTweak, AnswersWindowsOnlyElsewhereAndTouchesNothing) {
    auto elsewhere = pc->system();
    elsewhere->windows = false;
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before
    // the tweak's calls run.
    platform::ScopedSystem off_windows(elsewhere);
    // Cleared after the setup and before the first call, so a command found in the log at the end
    // can only come from the three calls below.
    pc->clear_command_log();
    EXPECT_FALSE(tweak.is_applied());
    EXPECT_EQ(tweak.apply(), (Result{false, "Windows only."}));
    EXPECT_EQ(tweak.revert(), (Result{false, "Windows only."}));
    EXPECT_TRUE(pc->command_log().empty());
}

// The range excludes its end, giving indexes 0 to 32 for the 33 tweaks. The key becomes the test's
// name, so it has to be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalog, EveryGeneralTweak, ::testing::Range<std::size_t>(0, GENERAL_TWEAKS.size()),
                         [](const auto& info) { return GENERAL_TWEAKS[info.param].key; });

// Without administrator rights the machine-wide tweaks fail with the tool's own words
// or the standard text, and the per-user ones still work.
using GeneralTweaksWithoutRights = SimMachine;

TEST_F(GeneralTweaksWithoutRights, FailWithTheToolsWordsOrTheAdminText) {
    pc->set_elevated(false);
    const std::string sc_denied = "[SC] OpenService FAILED 5:\n\nAccess is denied.";
    const std::string powercfg_denied =
        "An unexpected error condition has occurred.  Unable to perform operation.  You may not have permission to "
        "perform this operation.";
    // Holds the five tweaks that work through service or power tools and the seven that write
    // under HKLM in the registry table. A new machine-wide tweak needs an entry here, since a
    // tweak not listed is expected to succeed.
    const std::map<std::string, std::string> failures{
        {"disable_bluetooth", sc_denied},
        {"disable_search_indexing", sc_denied},
        {"disable_sysmain", sc_denied},
        {"custom_powerplan", powercfg_denied},
        {"disable_core_parking", powercfg_denied},
        {"disable_edge_background", platform::NEEDS_ADMIN},
        {"disable_fast_startup", platform::NEEDS_ADMIN},
        {"set_telemetry_basic", platform::NEEDS_ADMIN},
        {"disable_activity_history", platform::NEEDS_ADMIN},
        {"disable_prefetch", platform::NEEDS_ADMIN},
        {"large_system_cache", platform::NEEDS_ADMIN},
        {"disable_network_data_usage", platform::NEEDS_ADMIN},
    };
    for (const GeneralTweak& tweak : GENERAL_TWEAKS) {
        SCOPED_TRACE(tweak.key);
        auto failure = failures.find(tweak.key);
        if (failure == failures.end()) {
            EXPECT_TRUE(tweak.apply().ok);
            EXPECT_TRUE(tweak.is_applied());
        } else {
            // The whole message has to match, including the blank line inside the service tool's
            // text. The check must then still report the tweak as not applied.
            EXPECT_EQ(tweak.apply(), (Result{false, failure->second}));
            EXPECT_FALSE(tweak.is_applied());
            // Revert has to report failure even though nothing was applied and there is nothing to
            // undo.
            EXPECT_EQ(tweak.revert().ok, false);
        }
    }
}

}  // namespace
}  // namespace quarvel::tweaks
