#pragma once

// Toolkit-free rules of the dashboard frame: badge texts and colours, how a
// navigation row is painted, the user card's texts, the wheel and the batched
// preference saving.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/preferences.h"

namespace quarvel::shell {

struct BadgeLook {
    std::string text;
    bool complete = true;
    std::string fill;
};

// Fill of a badge that shows a finished count, and of one that does not.
std::string badge_fill(bool complete);
// "{done}/{total}", complete when every entry is done and there is one.
BadgeLook count_badge(int done, int total);

struct NavRowLook {
    std::string background;
    std::string icon;
    std::string label;
    bool bold = false;
};

// The hover fill of a navigation row.
std::string nav_hover_fill();
NavRowLook nav_row_look(bool active, bool hover, const std::string& row_colour);

// The line over a closing window while `what` still works:
// "Quarvel closes once <what> has finished the change in progress..."
std::string closing_text(const std::string& what);

// The user card: the initial in the round slot and the name beside it. A user
// with neither a display name nor a user name shows "?".
struct UserNames {
    std::string global_name;
    std::string username;
};
std::string user_initial(const std::optional<UserNames>& user);
std::string user_display_name(const std::optional<UserNames>& user);

// Turns wheel deltas into whole scroll units (one notch of 120 is one unit),
// keeping what is left below a notch for the next event so precision touchpads,
// which send many small deltas, scroll too. Positive units scroll down.
class WheelRemainder {
public:
    int units(int delta);
    void reset() { carried_ = 0; }

private:
    int carried_ = 0;
};

// The in-memory preferences and their saving. remember saves at once,
// remember_soon only marks the map dirty for the caller's batching timer. Every
// save hands the whole map to the saver, which writes only the always-kept
// preferences while remembering is off (store::save_prefs).
class PrefsKeeper {
public:
    using Saver = std::function<bool(const nlohmann::ordered_json&)>;
    PrefsKeeper(nlohmann::ordered_json prefs, Saver saver);

    const store::Preferences& prefs() const { return prefs_; }
    bool remember_settings() const { return prefs_.get(store::REMEMBER_SETTINGS); }

    void remember(const store::PrefChanges& changes);
    void remember_soon(const store::PrefChanges& changes);
    bool pending() const { return pending_; }
    // False when the save failed or there is no saver.
    bool flush();
    // For good: nothing is saved from now on (the store was removed).
    void stop_saving();

private:
    store::Preferences prefs_;
    Saver saver_;
    bool pending_ = false;
    bool stopped_ = false;
};

}  // namespace quarvel::shell
