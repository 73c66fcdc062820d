#pragma once

// How an Apply/Revert control looks in each state: the status pill and the two
// buttons of a general tweak card and of a paired Game Boost row, and the buttons of
// the rows without a pill. Toolkit-free, so the looks are checked without widgets;
// the widgets copy them onto themselves.
//
// A change recorded as applied whose check now answers no (tweaks::TweakState::
// reset_by_windows) looks the same everywhere: "Reset by Windows" in the warning
// colour on its status line, Apply become "Re-apply", and Revert still on.

#include <string>
#include <string_view>

#include "shell/config.h"
#include "tweaks/tweak_state.h"

namespace quarvel::pages {

using tweaks::TweakState;

struct PillLook {
    std::string text;
    std::string foreground;
    std::string background;

    friend bool operator==(const PillLook&, const PillLook&) = default;
};

struct ButtonLook {
    std::string text;
    bool enabled = true;
    bool bold = false;
    std::string fill;   // "transparent" or a colour
    std::string hover;  // fill under the pointer
    std::string foreground;
    std::string border;  // colour of a 1 px border; empty: none
};

// A line under a row or card that reports what the last action said.
struct StatusLine {
    std::string text;
    std::string color = std::string(config::COLOR_TEXT_DIM);

    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// "Reset by Windows" in the warning colour.
StatusLine reset_by_windows_status();

struct ToggleLook {
    PillLook pill;
    ButtonLook apply;
    ButtonLook revert;
    StatusLine status;  // empty but for a reset change
};

// A tab or filter button of a page's toolbar: the active one filled with the accent,
// the others transparent with a dim border and text.
ButtonLook filter_tab_look(std::string_view label, bool active, std::string_view accent = config::COLOR_ACCENT);

// Text colour of the ACTIVE pill, dark on the success green.
inline constexpr std::string_view ACTIVE_PILL_TEXT = "#06281A";

ToggleLook toggle_look(TweakState state, std::string_view accent = config::COLOR_ACCENT);
// A control whose state is its record alone: never reset.
inline ToggleLook toggle_look(bool applied, std::string_view accent = config::COLOR_ACCENT) {
    return toggle_look(applied ? TweakState::active : TweakState::inactive, accent);
}

// The Apply and Revert buttons of a row without a status pill (the Graphics and
// BIOS rows): Apply filled with the accent until applied, then "Applied" and off;
// Revert outlined, and on only while applied or reset. A reset one reads "Re-apply".
struct ApplyRevertLook {
    ButtonLook apply;
    ButtonLook revert;
};
ApplyRevertLook apply_revert_look(TweakState state, std::string_view accent = config::COLOR_ACCENT);


inline constexpr std::string_view WORKING_TEXT = "Working...";

}  // namespace quarvel::pages
