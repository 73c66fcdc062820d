// The Fix & Repair and Game Boost rows and the tables that present them.

#include <stdexcept>

#include "sim_machine.h"
#include "tweaks/tweak_modules.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

// Expected rows are written out as tables and compared with the module lists field by field, in
// order. The tests then follow the titles that link the tables: pairs must lead to modules that
// can run, redirects to modules that cannot. Most of this reads constant data and needs no
// machine. Only the last test runs the pairs' actions, so it uses the fixture that installs a
// simulated PC.
struct ModuleRow {
    const char* key;
    const char* title;
    const char* category;
    bool has_action;
    bool destructive;
    const char* description;
    const char* reversible_note;
};

// Only the two rows that delete things themselves are marked destructive. Disk Cleanup is not,
// since its action merely opens a tool that asks first. The last two rows are listed without an
// action.
const ModuleRow FIX_AND_REPAIR[] = {
    {"clear_temp", "Clear temporary files", "Cleanup", true, true, "Deletes files from your system temp folder.",
     "Not reversible, but only removes disposable temp files."},
    {"empty_recycle_bin", "Empty Recycle Bin", "Cleanup", true, true,
     "Permanently deletes everything currently in the Recycle Bin.", "Not reversible — files are gone after this."},
    {"disk_cleanup", "Open Disk Cleanup", "Cleanup", true, false, "Launches Windows' built-in Disk Cleanup tool.",
     "Just opens Microsoft's own tool — nothing runs until you confirm inside it."},
    {"flush_dns", "Flush DNS cache", "Network", true, false,
     "Clears cached DNS lookups — standard fix for connectivity issues.",
     "Fully reversible — cache just rebuilds itself."},
    {"reset_network_stack", "Reset network stack (Winsock/TCP-IP)", "Network", false, false, "", ""},
    {"check_disk_health", "Check disk health (SMART)", "Diagnostics", false, false, "", ""},
};

// The first six rows form three pairs of opposite actions, which TWEAK_PAIRS joins by title. The
// last three have no action.
const ModuleRow GAME_BOOST[] = {
    {"game_mode_on", "Enable Windows Game Mode", "Windows", true, false, "", ""},
    {"game_mode_off", "Disable Windows Game Mode", "Windows", true, false, "", ""},
    {"power_high_perf", "Switch to High Performance power plan", "Windows", true, false, "", ""},
    {"power_balanced", "Restore Balanced power plan", "Windows", true, false, "", ""},
    {"game_bar_off", "Disable Xbox Game Bar / Game DVR", "Windows", true, false, "", ""},
    {"game_bar_on", "Enable Xbox Game Bar / Game DVR", "Windows", true, false, "", ""},
    {"close_background_apps", "Suspend background apps", "Windows", false, false, "", ""},
    {"driver_optimization", "GPU driver optimization", "Drivers", false, false, "", ""},
    {"bios_preset", "Apply gaming BIOS preset", "BIOS", false, false, "", ""},
};

template <std::size_t N>
void expect_modules(const std::vector<TweakModule>& modules, const ModuleRow (&rows)[N]) {
    // The sizes must agree before the loop indexes both lists by the same number. N is deduced
    // from the table, so adding a row needs no separate count.
    ASSERT_EQ(modules.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(modules[i].key, rows[i].key);
        EXPECT_EQ(modules[i].title, rows[i].title);
        EXPECT_EQ(modules[i].category, rows[i].category);
        // The action is a callable that may be empty. Converting it to bool tells whether there is
        // one without running it.
        EXPECT_EQ(static_cast<bool>(modules[i].action), rows[i].has_action);
        EXPECT_EQ(modules[i].destructive, rows[i].destructive);
        EXPECT_EQ(modules[i].description, rows[i].description);
        EXPECT_EQ(modules[i].reversible_note, rows[i].reversible_note);
        // Comparing addresses shows that the lookup returns the list's own entry and not a copy.
        // It also keeps titles unique across both lists: if two rows shared a title, one of them
        // would get the other's address.
        EXPECT_EQ(find_module(rows[i].title), &modules[i]);
    }
}

TEST(TweakModules, ListsHoldTheirRowsInPageOrder) {
    expect_modules(FIX_AND_REPAIR_MODULES, FIX_AND_REPAIR);
    expect_modules(GAME_BOOST_MODULES, GAME_BOOST);
    // An unknown title gives null instead of throwing, so callers have to check before using the
    // result.
    EXPECT_EQ(find_module("Defragment"), nullptr);
}

TEST(TweakModules, PairsJoinModulesWithActionsAndRedirectsReplacePlaceholders) {
    // The size is asserted first because the next lines index the list directly. A fourth pair
    // would need this number changed.
    ASSERT_EQ(TWEAK_PAIRS.size(), 3u);
    EXPECT_EQ(TWEAK_PAIRS[0].row_title, "Windows Game Mode");
    EXPECT_EQ(TWEAK_PAIRS[1].row_description, "Sets the active Windows power plan to High Performance.");
    EXPECT_EQ(TWEAK_PAIRS[2].row_description, "Turns off background game recording that can cost FPS.");
    for (const TweakPair& pair : TWEAK_PAIRS) {
        SCOPED_TRACE(pair.row_title);
        // A title that no longer matches a module stops the test here, before the lines below
        // dereference the result.
        ASSERT_NE(find_module(pair.apply_title), nullptr);
        ASSERT_NE(find_module(pair.revert_title), nullptr);
        EXPECT_TRUE(find_module(pair.apply_title)->action);
        EXPECT_TRUE(find_module(pair.revert_title)->action);
    }
    ASSERT_EQ(TWEAK_REDIRECTS.size(), 2u);
    EXPECT_EQ(TWEAK_REDIRECTS[0].page_key, "gpu_tweaks");
    EXPECT_EQ(TWEAK_REDIRECTS[1].page_key, "bios_optimization");
    // A redirect sends the user to another page in place of a module that does nothing itself, so
    // its module must exist and must have no action.
    for (const TweakRedirect& redirect : TWEAK_REDIRECTS) {
        ASSERT_NE(find_module(redirect.module_title), nullptr);
        EXPECT_FALSE(find_module(redirect.module_title)->action);
    }
    // Only the two ends of the list are checked. Names in between can change without failing here,
    // but adding one at either end does.
    EXPECT_EQ(BACKGROUND_APP_PROCESSES.front(), "OneDrive");
    EXPECT_EQ(BACKGROUND_APP_PROCESSES.back(), "OfficeClickToRun");
}

TEST(TweakModules, RunReportsPlaceholdersAndErrorsAsResults) {
    // Running a module without an action is allowed: it returns a failed Result with a fixed text
    // instead of calling an empty function, which would throw.
    EXPECT_EQ(find_module("Apply gaming BIOS preset")->run(),
              (Result{false, "Not implemented in this build — see tweak_modules."}));
    // A module made only for this test, whose action throws. The exception must not leave run():
    // its text comes back after "Error: ", so "boom" becomes "Error: boom".
    const TweakModule throwing{.key = "x", .title = "X", .action = []() -> Result { throw std::runtime_error("boom"); }};
    EXPECT_EQ(throwing.run(), (Result{false, "Error: boom"}));
}

using BoostPairs = SimMachine;

TEST_F(BoostPairs, EachPairAppliesAndRevertsOnTheSimulatedPc) {
    for (const TweakPair& pair : TWEAK_PAIRS) {
        SCOPED_TRACE(pair.row_title);
        // Apply runs before revert, so the second action has a change to undo. Only success is
        // checked here, not the values that were written.
        EXPECT_TRUE(find_module(pair.apply_title)->run().ok);
        EXPECT_TRUE(find_module(pair.revert_title)->run().ok);
    }
}

}  // namespace
}  // namespace quarvel::tweaks
