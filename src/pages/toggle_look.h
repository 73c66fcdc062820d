#pragma once

// How a two-state Apply/Revert control looks in each state: the status pill and the
// two buttons of a general tweak card and of a paired Game Boost row. Toolkit-free,
// so the looks are checked without widgets; the widgets copy them onto themselves.

#include <string>
#include <string_view>

#include "shell/config.h"

namespace quarvel::pages {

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

struct ToggleLook {
    PillLook pill;
    ButtonLook apply;
    ButtonLook revert;
};

// A tab or filter button of a page's toolbar: the active one filled with the accent,
// the others transparent with a dim border and text.
ButtonLook filter_tab_look(std::string_view label, bool active, std::string_view accent = config::COLOR_ACCENT);

// Text colour of the ACTIVE pill, dark on the success green.
inline constexpr std::string_view ACTIVE_PILL_TEXT = "#06281A";

ToggleLook toggle_look(bool applied, std::string_view accent = config::COLOR_ACCENT);

// The Apply and Revert buttons of a row without a status pill (the Graphics and
// BIOS rows): Apply filled with the accent until applied, then "Applied" and off;
// Revert outlined, and on only while applied.
struct ApplyRevertLook {
    ButtonLook apply;
    ButtonLook revert;
};
ApplyRevertLook apply_revert_look(bool applied, std::string_view accent = config::COLOR_ACCENT);

// A line under a row or card that reports what the last action said.
struct StatusLine {
    std::string text;
    std::string color = std::string(config::COLOR_TEXT_DIM);

    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

inline constexpr std::string_view WORKING_TEXT = "Working...";

}  // namespace quarvel::pages
