#pragma once

// A label of the theme: a size in logical pixels, bold or regular, a colour, on a
// transparent background. Its text always shows as written, never as rich text:
// some of it comes from outside (a user's display name, another party's message).
// UI thread only.

#include <string_view>

#include <QLabel>

#include "shell/config.h"

namespace quarvel::shell {

struct TextStyle {
    int px = 12;
    bool bold = false;
    std::string_view color = config::COLOR_TEXT;
    bool wrap = false;  // wrapped to the width its place gives it
};

QLabel* text_label(const QString& text, const TextStyle& style, QWidget* parent = nullptr);
void set_label_color(QLabel* label, std::string_view color);

}  // namespace quarvel::shell
