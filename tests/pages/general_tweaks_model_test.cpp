/*
 * These tests drive the model behind the general tweaks page directly, with no widgets. A filter
 * and a search decide which cards are shown, lay_out() places them and orders the build queue, and
 * chunks taken from that queue mark cards as built. A card's state comes from what Windows reports
 * and what the applied record says, and repaint() compares it with what was painted last. Actions
 * and batches run through the tweaks functions first, and their results are then handed to
 * finish_action() or finish_batch(). Tests that touch machine state create a SimulatedPc before
 * the model, so registry, clock, rights and commands are simulated.
 */
#include "pages/general_tweaks_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <set>

#include "page_test_support.h"
#include "store/app_settings.h"

namespace quarvel::pages {
namespace {

using platform::Hive;
using platform::RegType;
using testing::LogRecorder;
using testing::SimulatedPc;

// Tests write HideFileExt under this key directly, past the tweak's own code, to imitate a change
// made outside the program.
constexpr const char* EXPLORER_ADVANCED = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

// Lays the model out again on each call, so the titles follow the filter and search set just
// before, in the order the cards are placed.
std::vector<std::string> shown_titles(GeneralTweaksModel& model) {
    std::vector<std::string> titles;
    for (const auto& place : model.lay_out()) titles.push_back(model.find(place.key)->title);
    return titles;
}

// Returns the catalog's own object, not a copy, so its address can be compared with the pointers a
// batch plan holds.
const GeneralTweak& tweak(std::string_view key) {
    const auto* found = tweaks::find_general_tweak(key);
    EXPECT_NE(found, nullptr) << key;
    return *found;
}

// ---------------------------------------------------------------- toolbar and grid

TEST(GeneralTweaksGrid, ColumnThreshold) {
    // The switch lies between 1193 and 1194. Widths of 0 and 1 also give three columns, so a tiny
    // width is not treated like a narrow window such as 900.
    const std::vector<std::pair<int, int>> cases{{1193, 2}, {1194, 3}, {1280, 3}, {1, 3}, {0, 3}, {900, 2}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(tweak_grid_columns(width), columns) << width;
}

TEST(GeneralTweaksGrid, TabsInTabOrderWithTheirWidths) {
    const auto tabs = tweak_tabs();
    ASSERT_EQ(tabs.size(), 8u);
    EXPECT_EQ(tabs[0].filter, "all");
    EXPECT_EQ(tabs[0].label, "All Tweaks");
    EXPECT_EQ(tabs[3].filter, "Privacy & Telemetry");
    EXPECT_EQ(tabs[7].label, "Network");
    // The two longer labels fit 8 per character plus 22: 10 characters give 102 and 19 give 174.
    // The same sum would give only 46 for the three characters of QOL, yet it gets 76, so a short
    // label is wider than its text asks for.
    EXPECT_EQ(tweak_tab_width("All Tweaks"), 102);
    EXPECT_EQ(tweak_tab_width("QOL"), 76);
    EXPECT_EQ(tweak_tab_width("Privacy & Telemetry"), 174);
}

TEST(GeneralTweaksGrid, SearchAndTabCombinations) {
    struct Case {
        std::string filter;
        std::string search;
        std::vector<std::string> titles;  // empty: the no-match line shows
    };
    // Tab and search must both match: "taskbar" finds nothing under Performance but two cards
    // under QOL. The search ignores case and outer spaces, and looks beyond the title, since none
    // of the titles found for "ssd" or "explorer" contains that word. An unknown tab shows nothing
    // instead of falling back to every card.
    const std::vector<Case> cases{
        {"all", "ssd", {"Disable Superfetch/SysMain", "Disable Prefetch"}},
        {"all", "  SSD ", {"Disable Superfetch/SysMain", "Disable Prefetch"}},
        {"all",
         "explorer",
         {"Disable Search Indexing", "Classic Right-Click Menu", "Show File Extensions", "Show Hidden Files"}},
        {"all", "dns", {}},
        {"Performance", "taskbar", {}},
        {"QOL", "taskbar", {"Disable Widgets", "Disable Chat Icon"}},
        {"Memory", "", {"Disable Prefetch", "Large System Cache"}},
        {"no such tab", "", {}},
    };
    // One model goes through all the cases, so a filter or search left over from the previous case
    // would show up as a wrong list.
    GeneralTweaksModel model;
    for (const auto& c : cases) {
        model.set_filter(c.filter);
        model.set_search(c.search);
        EXPECT_EQ(shown_titles(model), c.titles) << c.filter << " / " << c.search;
    }
    model.set_filter("all");
    // A search of nothing but whitespace counts as no search, so the whole catalog of 33 is laid
    // out.
    model.set_search(" \t ");
    EXPECT_EQ(model.lay_out().size(), 33u);
}

TEST(GeneralTweaksGrid, ShownCardsFillRowsByColumnCount) {
    GeneralTweaksModel model;
    model.set_columns(2);
    model.set_search("explorer");
    // Rows and columns count the shown cards, not their positions in the catalog. The fourth card
    // has index 3: with two columns it lands in row 3 / 2 = 1, column 3 % 2 = 1.
    EXPECT_EQ(model.lay_out(), (std::vector<CardPlace>{{"disable_search_indexing", 0, 0},
                                                       {"classic_right_click", 0, 1},
                                                       {"show_file_extensions", 1, 0},
                                                       {"show_hidden_files", 1, 1}}));
    model.set_columns(3);
    // The same card with three columns moves to row 3 / 3 = 1, column 3 % 3 = 0. The search set
    // earlier still holds, so only the places change.
    EXPECT_EQ(model.lay_out()[3], (CardPlace{"show_hidden_files", 1, 0}));
}

// ---------------------------------------------------------------- building the cards

TEST(GeneralTweaksBuild, ShownCardsFirstThenTheRestEachBuiltOnce) {
    GeneralTweaksModel model;
    model.set_filter("QOL");
    model.lay_out();
    // With the second argument true, the first one cuts the chunk from 9 cards to 1. With the
    // first argument false, the second decides between 9 and 3.
    EXPECT_EQ(model.first_chunk(true, true), 1);
    EXPECT_EQ(model.first_chunk(false, true), 9);
    EXPECT_EQ(model.first_chunk(false, false), 3);

    // Taking a chunk removes its cards from the queue and counts them as built. The shown QOL
    // cards come out before the rest.
    auto first = model.take_chunk(3);
    ASSERT_EQ(first.size(), 3u);
    for (const auto* t : first) EXPECT_EQ(t->category, "QOL");

    // A new filter while the chain runs: its own cards come next.
    model.set_filter("Memory");
    // Laying out again moves the Memory cards to the front of what is left in the queue. The three
    // cards already taken stay built and must not return.
    model.lay_out();
    auto next = model.take_chunk(2);
    EXPECT_EQ(next[0]->key, "disable_prefetch");
    EXPECT_EQ(next[1]->key, "large_system_cache");

    std::set<std::string> built;
    for (const auto* t : first) built.insert(t->key);
    for (const auto* t : next) built.insert(t->key);
    // Drains the queue one card at a time. insert() reports false for a key seen before, which
    // catches a card handed out twice, and the total of 33 then catches a card that was lost.
    while (!model.queue_empty()) {
        for (const auto* t : model.take_chunk(1)) EXPECT_TRUE(built.insert(t->key).second) << t->key;
    }
    EXPECT_EQ(built.size(), 33u);

    // Filters and searches later never queue a card that exists.
    model.set_filter("all");
    model.lay_out();
    EXPECT_TRUE(model.queue_empty());
}

// When the page opens before its first screen is complete, take_first_screen() hands out only the
// missing cards of that screen and leaves the others to the build chain.
TEST(GeneralTweaksBuild, OpeningEarlyCompletesTheFirstScreenOfTheCurrentFilter) {
    GeneralTweaksModel model;
    model.set_columns(2);
    model.set_filter("Performance");
    model.lay_out();
    model.take_chunk(1);  // built ahead of time: one card so far
    const auto rest = model.take_first_screen();
    ASSERT_EQ(rest.size(), 5u);  // 3 x 2 cards on the first screen, one of them built
    // The six places of the first screen must all be built, whether by the early chunk or by the
    // call above. The seventh, at index 6, must still wait, or opening the page would build more
    // than it shows.
    for (const auto& place : std::vector<CardPlace>(model.places().begin(), model.places().begin() + 6)) {
        EXPECT_TRUE(model.is_built(place.key)) << place.key;
    }
    EXPECT_FALSE(model.is_built(model.places()[6].key));
    EXPECT_FALSE(model.queue_empty());
}

// A build step that kept the old token can tell from the new one that its chain is stale. The
// reset also clears the running flag, so a new chain can start, and forgets which cards were
// built.
TEST(GeneralTweaksBuild, ResettingInvalidatesTheRunningChain) {
    GeneralTweaksModel model;
    model.lay_out();
    model.take_chunk(4);
    model.set_build_running(true);
    const int token = model.build_token();
    model.reset_cards();
    EXPECT_NE(model.build_token(), token);
    EXPECT_FALSE(model.build_running());
    EXPECT_FALSE(model.is_built(model.catalog()[0].key));
}

// ---------------------------------------------------------------- states and looks

TEST(GeneralTweaksState, RecordedTweakChangedBackOutsideShowsResetByWindowsAndCountsBeside) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    const auto& extensions = tweak("show_file_extensions");
    // run_tweak_action() writes the applied record itself: finish_action() is not called here, yet
    // the record is found below. The model needs no notice either, because it reads this tweak's
    // state from Windows at each call.
    ASSERT_TRUE(tweaks::run_tweak_action(extensions, TweakAction::apply, {}).ok);
    EXPECT_EQ(model.state(extensions), TweakState::active);
    EXPECT_EQ(model.applied_count(), 1);
    EXPECT_EQ(GeneralTweaksModel::reset_text(model.reset_count()), "");

    // Puts the value back without touching the record. The two now disagree, and that disagreement
    // is what the model reports as reset by Windows.
    sim.pc->set_value(Hive::HKCU, EXPLORER_ADVANCED, "HideFileExt", RegType::Dword, std::uint64_t{1});
    EXPECT_EQ(model.state(extensions), TweakState::reset_by_windows);
    EXPECT_TRUE(store::is_marked_applied("tweak:show_file_extensions")) << "nothing forgets it by itself";
    EXPECT_EQ(model.applied_count(), 0);
    // The two bytes are a middle dot in UTF-8. The space after them also ends the hex escape,
    // which would otherwise take the digit 1 as part of itself.
    EXPECT_EQ(GeneralTweaksModel::reset_text(model.reset_count()), "\xC2\xB7 1 reset by Windows");
    EXPECT_FALSE(extensions.is_applied()) << "nothing applies it again by itself";

    const auto look = tweak_card_look(extensions, model.state(extensions));
    // A reset card says INACTIVE like an idle one but keeps both buttons enabled: applying puts
    // the change back, and reverting clears the record.
    EXPECT_EQ(look.border, config::COLOR_WARNING);
    EXPECT_EQ(look.toggle.pill.text, "INACTIVE");
    EXPECT_EQ(look.toggle.apply.text, "Re-apply");
    EXPECT_TRUE(look.toggle.apply.enabled);
    EXPECT_TRUE(look.toggle.revert.enabled);
    EXPECT_EQ(look.toggle.status, (StatusLine{"Reset by Windows", std::string(config::COLOR_WARNING)}));

    // Both batches take it: Apply All puts it back in force, Revert All drops it.
    const auto has = [&](const BatchPlan& plan) {
        // Compares addresses, which works because the plan points into the same catalog that
        // tweak() returns from.
        return std::find(plan.tweaks.begin(), plan.tweaks.end(), &extensions) != plan.tweaks.end();
    };
    EXPECT_TRUE(has(model.plan_batch(TweakAction::apply)));
    EXPECT_TRUE(has(model.plan_batch(TweakAction::revert)));
}

// A slow tweak has to run a command to learn its state, so the model answers from the last refresh
// or, before there is one, from the record. The empty command log proves that neither active() nor
// applied_count() asked Windows.
TEST(GeneralTweaksState, SlowChecksNeverRunOnTheCallersThread) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    const auto& sysmain = tweak("disable_sysmain");
    sim.pc->clear_command_log();
    EXPECT_FALSE(model.active(sysmain));
    store::mark_applied("tweak:disable_sysmain");
    EXPECT_TRUE(model.active(sysmain));  // the record stands in for the unknown answer
    EXPECT_EQ(model.applied_count(), 1);
    EXPECT_TRUE(sim.pc->command_log().empty());

    model.begin_refresh(true);
    // The answer is supplied by hand, as if the checks had run elsewhere. The record still says
    // applied, so the false below can only come from this answer.
    model.finish_refresh(std::map<std::string, bool>{{"disable_sysmain", false}});
    EXPECT_FALSE(model.active(sysmain));  // the known answer wins over the record
    EXPECT_TRUE(sim.pc->command_log().empty());
}

TEST(GeneralTweaksState, HighRiskCardKeepsItsRedBorder) {
    const auto& parking = tweak("disable_core_parking");
    // Risk outranks state for the border: even the reset state, which gives an ordinary card the
    // warning color, leaves this one red.
    for (TweakState state : {TweakState::active, TweakState::inactive, TweakState::reset_by_windows}) {
        EXPECT_EQ(tweak_card_look(parking, state).border, config::COLOR_DANGER);
    }
    const auto idle = tweak_card_look(tweak("disable_cortana"), TweakState::inactive);
    EXPECT_EQ(idle.border, config::COLOR_BORDER);
    EXPECT_EQ(idle.toggle.pill.text, "INACTIVE");
    EXPECT_TRUE(idle.toggle.apply.enabled);
    EXPECT_TRUE(idle.toggle.apply.bold);
    EXPECT_FALSE(idle.toggle.revert.enabled);
}

// repaint() returns the state to paint and remembers it, or nothing when the card can stay as it
// is. Forcing skips the comparison with the last painted state but cannot paint a card that was
// never built.
TEST(GeneralTweaksState, RepaintOnlyWhenTheStateChangedOrForced) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    const auto& cortana = tweak("disable_cortana");
    EXPECT_EQ(model.repaint(cortana, true), std::nullopt);  // not built
    model.lay_out();
    // A chunk as large as the catalog builds every card at once, so the order of the queue does
    // not matter here.
    model.take_chunk(33);
    // Nothing has been painted yet, so even an unforced call returns a state. The same call right
    // after it returns nothing, because inactive is now the painted state.
    EXPECT_EQ(model.repaint(cortana, false), std::optional<TweakState>(TweakState::inactive));
    EXPECT_EQ(model.repaint(cortana, false), std::nullopt);
    EXPECT_EQ(model.repaint(cortana, true), std::optional<TweakState>(TweakState::inactive));
    // Calls the tweak directly and so bypasses run_tweak_action(). The changed value in Windows is
    // enough for the next repaint to see the card as active.
    ASSERT_TRUE(cortana.apply().ok);
    EXPECT_EQ(model.repaint(cortana, false), std::optional<TweakState>(TweakState::active));
}

TEST(GeneralTweaksState, CountIgnoresTabAndSearch) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    for (auto key : {"disable_cortana", "show_hidden_files", "disable_sticky_keys"}) {
        ASSERT_TRUE(tweaks::run_tweak_action(tweak(key), TweakAction::apply, {}).ok) << key;
    }
    // Taken before the filter and search change, as the number to compare with. The search "zzz"
    // narrows what is shown, and the count has to stay the same.
    const int all = model.applied_count();
    EXPECT_GE(all, 3);
    model.set_filter("Memory");
    model.set_search("zzz");
    model.lay_out();
    EXPECT_EQ(model.applied_count(), all);
    EXPECT_EQ(model.count_tail(), "/33 tweaks applied");
}

// ---------------------------------------------------------------- actions

TEST(GeneralTweaksAction, OnlyApplyingAHighRiskTweakAsksFirst) {
    // An empty result means the action may start without a question. Both the tweak's risk and the
    // direction matter, so reverting the same high-risk tweak asks nothing.
    const auto& cache = tweak("large_system_cache");
    EXPECT_EQ(GeneralTweaksModel::confirmation(cache, TweakAction::apply),
              (Confirmation{"Large System Cache",
                            cache.description + "\n\nThis is flagged as a high-risk tweak. Continue?"}));
    EXPECT_EQ(GeneralTweaksModel::confirmation(cache, TweakAction::revert), std::nullopt);
    EXPECT_EQ(GeneralTweaksModel::confirmation(tweak("disable_cortana"), TweakAction::apply), std::nullopt);
}

TEST(GeneralTweaksAction, SuccessLogsRecordsAndRepaints) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    LogRecorder log;
    const auto& cortana = tweak("disable_cortana");
    model.lay_out();
    model.take_chunk(33);
    // Paints the idle state first, so the later repaint has something to differ from.
    model.repaint(cortana, true);

    const Result applied = tweaks::run_tweak_action(cortana, TweakAction::apply, log.callback());
    // finish_action() paints nothing itself. It returns what the card has to do next, and the
    // caller passes its repaint flag on to repaint().
    const auto after = model.finish_action(cortana, TweakAction::apply, applied);
    EXPECT_TRUE(after.repaint);
    EXPECT_TRUE(after.status.text.empty());
    EXPECT_TRUE(store::is_marked_applied("tweak:disable_cortana"));
    EXPECT_EQ(model.repaint(cortana, after.repaint), std::optional<TweakState>(TweakState::active));

    const Result reverted = tweaks::run_tweak_action(cortana, TweakAction::revert, log.callback());
    model.finish_action(cortana, TweakAction::revert, reverted);
    EXPECT_FALSE(store::is_marked_applied("tweak:disable_cortana"));
    EXPECT_EQ(log.entries(), (std::vector<std::pair<std::string, bool>>{{"Disable Cortana: Applied.", true},
                                                                        {"Disable Cortana: Reverted.", true}}));
}

TEST(GeneralTweaksAction, FailedApplyShowsTheMessageInRedAndLeavesTheRecord) {
    SimulatedPc sim;
    // Without elevation a write to HKLM is refused, which makes the action fail in a predictable
    // way.
    sim.pc->set_elevated(false);
    GeneralTweaksModel model;
    LogRecorder log;
    const auto& edge = tweak("disable_edge_background");  // an HKLM value
    model.lay_out();
    model.take_chunk(33);
    model.repaint(edge, true);

    const Result result = tweaks::run_tweak_action(edge, TweakAction::apply, log.callback());
    ASSERT_FALSE(result.ok);
    const auto after = model.finish_action(edge, TweakAction::apply, result);
    // A failure changes no state, so the card is not repainted, and the result carries the button
    // states instead. Apply can be tried again, while Revert stays off because nothing was
    // applied.
    EXPECT_FALSE(after.repaint);
    EXPECT_TRUE(after.apply_enabled);
    EXPECT_FALSE(after.revert_enabled);
    EXPECT_EQ(after.status, (StatusLine{platform::NEEDS_ADMIN, std::string(config::COLOR_DANGER)}));
    EXPECT_FALSE(store::is_marked_applied("tweak:disable_edge_background"));
    EXPECT_EQ(log.entries(), (std::vector<std::pair<std::string, bool>>{
                                 {std::string("Disable Edge Background Tasks: ") + platform::NEEDS_ADMIN, false}}));
}

TEST(GeneralTweaksAction, FailedRevertKeepsTheCardActiveWithBothButtonsEnabled) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    const auto& edge = tweak("disable_edge_background");
    // Applied while still elevated, so that only the revert below runs without the rights it
    // needs.
    ASSERT_TRUE(tweaks::run_tweak_action(edge, TweakAction::apply, {}).ok);
    model.lay_out();
    model.take_chunk(33);
    ASSERT_EQ(model.repaint(edge, true), std::optional<TweakState>(TweakState::active));

    sim.pc->set_elevated(false);
    const Result result = tweaks::run_tweak_action(edge, TweakAction::revert, {});
    const auto after = model.finish_action(edge, TweakAction::revert, result);
    EXPECT_TRUE(after.apply_enabled);
    EXPECT_TRUE(after.revert_enabled);
    EXPECT_EQ(after.status.color, config::COLOR_DANGER);
    EXPECT_TRUE(store::is_marked_applied("tweak:disable_edge_background"));
    // The failed revert leaves the painted state alone. It still matches Windows and the record,
    // which both say the tweak is in force.
    EXPECT_EQ(model.painted("disable_edge_background"), std::optional<TweakState>(TweakState::active));
}

// ---------------------------------------------------------------- Apply All and Revert All

TEST(GeneralTweaksBatch, ConfirmationTextsNameTheCounts) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    auto apply_all = model.plan_batch(TweakAction::apply);
    // Taken from the plan instead of written as a number, so the texts follow the catalog. It has
    // to exceed 2 because two is subtracted from this unsigned value further down.
    const auto pending = apply_all.tweaks.size();
    ASSERT_GT(pending, 2u);
    EXPECT_EQ(apply_all.confirmation.title, "Apply all tweaks");
    EXPECT_EQ(apply_all.confirmation.message, "This applies " + std::to_string(pending) +
                                                  " tweak(s) across every category. This includes 2 high-risk "
                                                  "tweak(s).");
    EXPECT_TRUE(model.plan_batch(TweakAction::revert).tweaks.empty());

    // These two are the high-risk tweaks counted in the first message. Once both are applied the
    // plan shrinks by two, and the sentence about high risk disappears instead of naming zero.
    for (const char* key : {"disable_core_parking", "large_system_cache"}) {
        ASSERT_TRUE(tweaks::run_tweak_action(tweak(key), TweakAction::apply, {}).ok) << key;
    }
    EXPECT_EQ(model.plan_batch(TweakAction::apply).confirmation.message,
              "This applies " + std::to_string(pending - 2) + " tweak(s) across every category.");
    const auto revert_all = model.plan_batch(TweakAction::revert);
    EXPECT_EQ(revert_all.confirmation,
              (Confirmation{"Revert all tweaks",
                            "This reverts " + std::to_string(revert_all.tweaks.size()) +
                                " currently-applied tweak(s) back to their Windows defaults."}));
}

TEST(GeneralTweaksBatch, ApplyAllThenNothingLeftToApply) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    LogRecorder log;
    model.lay_out();
    model.take_chunk(33);
    const auto plan = model.plan_batch(TweakAction::apply);
    // The batch returns the tweaks that succeeded, and only those go to finish_batch(), so a
    // failed one would not be counted as changed.
    const auto succeeded = tweaks::run_tweak_batch(plan.tweaks, plan.action, log.callback());
    EXPECT_EQ(succeeded.size(), plan.tweaks.size());
    EXPECT_EQ(log.entries().size(), plan.tweaks.size());
    EXPECT_EQ(model.finish_batch(TweakAction::apply, succeeded).size(), succeeded.size());

    // No refresh runs in this test, so the slow tweaks must count as applied from the batch's
    // outcome and their records alone.
    EXPECT_EQ(model.applied_count(), 33);
    EXPECT_TRUE(model.plan_batch(TweakAction::apply).tweaks.empty());
    for (const auto& t : model.catalog()) EXPECT_TRUE(store::is_marked_applied("tweak:" + t.key)) << t.key;

    // The plan is a temporary that lives until the end of this statement. That is long enough,
    // because the batch is finished when the call returns.
    const auto reverted = tweaks::run_tweak_batch(model.plan_batch(TweakAction::revert).tweaks, TweakAction::revert, {});
    model.finish_batch(TweakAction::revert, reverted);
    EXPECT_EQ(model.applied_count(), 0);
    EXPECT_TRUE(store::load_applied().empty());
}

// ---------------------------------------------------------------- refreshing the slow checks

TEST(GeneralTweaksRefresh, AtMostOnceIn20SecondsUnlessForced) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    EXPECT_TRUE(model.begin_refresh(false));
    EXPECT_FALSE(model.begin_refresh(true));  // one runs
    model.finish_refresh(std::nullopt);
    EXPECT_FALSE(model.begin_refresh(false));
    sim.pc->advance(std::chrono::seconds(19));
    EXPECT_FALSE(model.begin_refresh(false));
    // Forced at second 19. Advancing another 20 seconds reaches the interval exactly, and that is
    // already enough for an unforced refresh.
    EXPECT_TRUE(model.begin_refresh(true));
    model.finish_refresh(std::nullopt);
    sim.pc->advance(std::chrono::seconds(20));
    EXPECT_TRUE(model.begin_refresh(false));
}

TEST(GeneralTweaksRefresh, ChangedTweaksAreThoseWhoseShownStateMoves) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    EXPECT_EQ(model.slow_tweaks().size(), 5u);
    // With this record disable_sysmain shows as active, so the answer false moves it. Bluetooth
    // has neither answer nor record and already shows as inactive, so false changes nothing. The
    // power plan goes from inactive to active.
    store::mark_applied("tweak:disable_sysmain");
    model.begin_refresh(true);
    const auto changed = model.finish_refresh(std::map<std::string, bool>{
        {"disable_sysmain", false}, {"disable_bluetooth", false}, {"custom_powerplan", true}});
    std::set<std::string> keys;
    for (const auto* t : changed) keys.insert(t->key);
    EXPECT_EQ(keys, (std::set<std::string>{"disable_sysmain", "custom_powerplan"}));

    // A failed refresh keeps what was known.
    model.begin_refresh(true);
    EXPECT_TRUE(model.finish_refresh(std::nullopt).empty());
    EXPECT_TRUE(model.active(tweak("custom_powerplan")));
    EXPECT_FALSE(model.active(tweak("disable_sysmain")));
}

// A refresh may have looked at Windows before an action changed it, so its answer for that tweak
// is out of date on arrival. The model keeps the action's outcome for this one refresh only.
TEST(GeneralTweaksRefresh, AnActionThatFinishesDuringARefreshKeepsItsAnswer) {
    SimulatedPc sim;
    GeneralTweaksModel model;
    const auto& sysmain = tweak("disable_sysmain");
    model.begin_refresh(true);  // the checks look at Windows now...
    // The result is made up and the simulated machine is not changed, so the true state can only
    // come from what the model was told.
    model.finish_action(sysmain, TweakAction::apply, {true, "Disabled the SysMain service."});
    const auto changed = model.finish_refresh(std::map<std::string, bool>{{"disable_sysmain", false}});
    EXPECT_TRUE(changed.empty());  // ...before the apply changed it
    EXPECT_TRUE(model.active(sysmain));

    model.begin_refresh(true);  // the next refresh is believed again
    EXPECT_EQ(model.finish_refresh(std::map<std::string, bool>{{"disable_sysmain", false}}).size(), 1u);
    EXPECT_FALSE(model.active(sysmain));
}

TEST(GeneralTweaksRefresh, SlowChecksRunSixAtATime) {
    SimulatedPc sim;
    std::mutex lock;
    std::condition_variable wake;
    int started = 0;
    int running = 0;
    int most_running = 0;
    // Sized once and never grown, so the pointers collected in checks stay valid.
    std::vector<GeneralTweak> slow(10);
    std::vector<const GeneralTweak*> checks;
    for (std::size_t i = 0; i < slow.size(); ++i) {
        slow[i].key = "slow_" + std::to_string(i);
        slow[i].slow = true;
        // The counters are captured by reference and outlive the checks because
        // check_slow_tweaks() returns only with every answer. The index is captured by value,
        // since each check needs its own.
        slow[i].is_applied = [&, i] {
            std::unique_lock guard(lock);
            ++started;
            most_running = std::max(most_running, ++running);
            wake.notify_all();
            // Hold the first checks until six are under way at once: only a pool of
            // at least six gets there, and a larger one would let a seventh in.
            wake.wait_for(guard, std::chrono::seconds(10), [&] { return started >= 6; });
            --running;
            return i % 2 == 0;
        };
        checks.push_back(&slow[i]);
    }
    const auto answers = GeneralTweaksModel::check_slow_tweaks(checks);
    EXPECT_EQ(most_running, 6);
    ASSERT_EQ(answers.size(), 10u);
    // Even indexes answer true and odd ones false, so a mix-up between keys and answers would show
    // here.
    EXPECT_TRUE(answers.at("slow_4"));
    EXPECT_FALSE(answers.at("slow_5"));
}

}  // namespace
}  // namespace quarvel::pages
