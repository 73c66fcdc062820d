#pragma once

// The colour a theme label draws its text in (its palette's, as `set_label_color`
// sets it), compared with one of the theme's colours.

#include <string_view>

#include <QColor>
#include <QLabel>
#include <QPalette>

#include "shell/theme.h"

namespace quarvel::testing {

inline bool label_in_colour(const QWidget* label, std::string_view colour) {
    return label && label->palette().color(QPalette::WindowText) == QColor(shell::qstring(colour));
}

}  // namespace quarvel::testing
