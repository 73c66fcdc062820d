#pragma once

// The General tweaks page without its widgets: which cards show for a tab and a
// search and where they go, the order in which the 33 cards get built, whether a
// tweak counts as applied without blocking the UI thread, how each card looks,
// the counts, and what applying and reverting one tweak or all of them do and say.
//
// The model lives on the UI thread. The actions themselves (run, log, record) and
// the rule of what counts as applied are the tweak use case's (tweaks/).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pages/toggle_look.h"
#include "platform/result.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/recorded_actions.h"
#include "tweaks/tweak_state.h"

namespace quarvel::pages {

using platform::Result;
using tweaks::GeneralTweak;
using tweaks::KnownTweakStates;
using tweaks::LogAction;
using tweaks::TweakAction;
using tweaks::TweakState;

inline constexpr std::string_view ALL_TWEAKS = "all";
inline constexpr std::string_view NO_MATCHING_TWEAKS = "No tweaks match your search.";
inline constexpr std::chrono::seconds SLOW_REFRESH_SPACING{20};
inline constexpr int SLOW_CHECK_THREADS = 6;

// ---------------------------------------------------------------- toolbar and grid

struct TweakTab {
    std::string filter;  // "all" or a category
    std::string label;
};
// "All Tweaks", then one tab per category in tab order.
std::vector<TweakTab> tweak_tabs();
// max(76, 8 x characters + 22).
int tweak_tab_width(std::string_view label);

// 3 when the window leaves room for three 300 px columns beside the sidebar and the
// margins, else 2. A window not yet on screen (width 1 or less) counts as the
// configured 1280.
int tweak_grid_columns(int window_width);

// In the tab (or any tab for "all") and, when the trimmed search is not empty,
// holding it in the title or description, ignoring case.
bool tweak_shown(const GeneralTweak& tweak, std::string_view filter, std::string_view search);

struct CardPlace {
    std::string key;
    int row = 0;
    int column = 0;

    friend bool operator==(const CardPlace&, const CardPlace&) = default;
};

// ---------------------------------------------------------------- the card

struct TweakCardLook {
    std::string border;  // red for a high-risk tweak in any state
    ToggleLook toggle;
};
TweakCardLook tweak_card_look(const GeneralTweak& tweak, TweakState state,
                              std::string_view accent = config::COLOR_ACCENT);

// The buttons and status line of a card after an action came back. A failure
// leaves the card's colours and texts as they were painted and only re-enables.
struct CardAfterAction {
    bool repaint = false;  // forced: the action succeeded
    bool apply_enabled = false;
    bool revert_enabled = false;
    StatusLine status;
};

struct Confirmation {
    std::string title;
    std::string message;

    friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

// What Apply All or Revert All would do: the tweaks in catalog order and the
// question to ask. No tweaks: nothing to ask. Apply All takes every tweak not in
// force, a reset one too; Revert All every one in force or still recorded.
struct BatchPlan {
    TweakAction action = TweakAction::apply;
    std::vector<const GeneralTweak*> tweaks;
    Confirmation confirmation;
};

// ---------------------------------------------------------------- the model

class GeneralTweaksModel {
public:
    explicit GeneralTweaksModel(const std::vector<GeneralTweak>& catalog = tweaks::GENERAL_TWEAKS,
                                std::shared_ptr<KnownTweakStates> known = std::make_shared<KnownTweakStates>());

    const std::vector<GeneralTweak>& catalog() const { return *catalog_; }
    const GeneralTweak* find(std::string_view key) const;

    // ---- filter, search and columns
    const std::string& filter() const { return filter_; }
    void set_filter(std::string filter) { filter_ = std::move(filter); }
    const std::string& search() const { return search_; }
    void set_search(std::string search) { search_ = std::move(search); }
    int columns() const { return columns_; }
    void set_columns(int columns) { columns_ = columns; }

    // ---- laying out the grid
    // The shown tweaks in catalog order with their cells; an empty list means the
    // no-match line shows. Replaces the build queue: shown cards first, in shown
    // order, then every other card not yet built, in catalog order.
    std::vector<CardPlace> lay_out();
    const std::vector<CardPlace>& places() const { return places_; }

    // ---- building the cards
    // Forgets every card (the page is built anew) and invalidates a running chain.
    void reset_cards();
    // The size of the chunk a layout builds at once when no chain is running.
    int first_chunk(bool prebuilding, bool building_for_display) const;
    // Takes up to `count` cards still to build from the front of the queue, dropping
    // those already built, and counts them as built: the caller builds them now.
    std::vector<const GeneralTweak*> take_chunk(int count);
    // The queued cards among the first screen (3 x columns shown), taken the same way.
    std::vector<const GeneralTweak*> take_first_screen();
    bool queue_empty() const { return queue_.empty(); }
    bool is_built(std::string_view key) const { return built_.contains(key); }
    bool build_running() const { return build_running_; }
    void set_build_running(bool running) { build_running_ = running; }
    int build_token() const { return build_token_; }

    // ---- states
    // What a tweak shows (tweaks::tweak_state). A slow check is never run here: its
    // last known answer stands, else the applied-state record. Any other check runs
    // live, and a tweak this program applied stays applied until reverted through
    // it, unless its check says Windows put it back.
    TweakState state(const GeneralTweak& tweak) const;
    bool active(const GeneralTweak& tweak) const { return state(tweak) == TweakState::active; }
    // The state a card shows when it must be repainted: nothing for a card not
    // built, or (unless forced) one already painted in the state it is in now.
    std::optional<TweakState> repaint(const GeneralTweak& tweak, bool force);
    std::optional<TweakState> painted(std::string_view key) const;

    // ---- counts
    // The tweaks in force, whatever the filter.
    int applied_count() const;
    int total() const { return static_cast<int>(catalog_->size()); }
    // "/33 tweaks applied".
    std::string count_tail() const;
    // The tweaks recorded as applied that Windows put back, and the words beside
    // the count: "· 2 reset by Windows", or empty for none.
    int reset_count() const;
    static std::string reset_text(int reset);

    // ---- one card's action
    // Apply on a high-risk tweak asks first; nothing else does.
    static std::optional<Confirmation> confirmation(const GeneralTweak& tweak, TweakAction action);
    // Back on the UI thread, after tweaks::run_tweak_action.
    CardAfterAction finish_action(const GeneralTweak& tweak, TweakAction action, const Result& result);

    // ---- Apply All and Revert All
    BatchPlan plan_batch(TweakAction action) const;
    // The cards to repaint (not forced), after noting the successes' new states
    // (the keys tweaks::run_tweak_batch gave).
    std::vector<const GeneralTweak*> finish_batch(TweakAction action, const std::vector<std::string>& succeeded);

    // ---- refreshing the slow checks
    // False (nothing to do) while one runs, or when not forced and the last one
    // finished less than 20 s ago; otherwise marks one as running.
    bool begin_refresh(bool force);
    std::vector<const GeneralTweak*> slow_tweaks() const;
    // Any thread: the live answers of the given checks, at most six at a time; a
    // check that could not answer is left out.
    static std::map<std::string, bool> check_slow_tweaks(const std::vector<const GeneralTweak*>& tweaks);
    // Notes the end of a refresh. No answers (the work failed): the known states stay.
    // Otherwise stores them and gives the tweaks whose state changed. A tweak that an
    // action finished on while the checks ran keeps the action's answer: the check
    // may have looked before the action changed Windows.
    std::vector<const GeneralTweak*> finish_refresh(const std::optional<std::map<std::string, bool>>& answers);

private:
    void note_action(const std::string& key, bool applied);
    std::vector<const GeneralTweak*> take_queued(const std::vector<std::string>& candidates, int count);

    const std::vector<GeneralTweak>* catalog_;
    std::string filter_{ALL_TWEAKS};
    std::string search_;
    int columns_ = 3;

    std::vector<CardPlace> places_;
    std::vector<std::string> queue_;
    std::set<std::string, std::less<>> built_;
    bool build_running_ = false;
    int build_token_ = 0;

    std::shared_ptr<KnownTweakStates> known_;
    std::map<std::string, TweakState, std::less<>> painted_;

    bool refreshing_ = false;
    std::set<std::string> acted_during_refresh_;
    std::optional<std::chrono::steady_clock::time_point> refreshed_at_;
};

}  // namespace quarvel::pages
