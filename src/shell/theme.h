#pragma once

// The colour arithmetic of the brand, the theme's fonts, and the one application
// palette and style sheet that recolour Qt's stock widgets. The arithmetic is pure
// and safe on any thread; fonts and the theme belong to the UI thread.

#include <string>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QPalette>
#include <QString>
#include <QStringList>

#include "shell/color.h"

class QApplication;

namespace quarvel::shell {

// ---------------------------------------------------------------- colour arithmetic

// The colour at position t of a stop list. t is clamped to 0..1; between two stops
// each channel is the integer part of a + (b - a) * k; two stops at one position
// give the first of them there; past the last pair, the last stop's colour.
Rgb lerp_stops(const StopList& stops, double t);

// "#" and six lower-case hexadecimal digits.
std::string to_hex(Rgb color);

// lerp_stops written as hex.
std::string lerp_hex(const StopList& stops, double t);

// Blends c1 towards c2 (t = 0 gives c1, t = 1 gives c2), each channel the integer
// part of c1 + (c2 - c1) * t. t is not clamped, so it may extrapolate; a channel
// that leaves 0..255 that way is held at the nearer end so the result stays a colour.
std::string mix_hex(std::string_view c1, std::string_view c2, double t);

// Every colour of a stop list mixed towards one colour (a subdued copy of a
// gradient, such as the sidebar's edge line fading into its panel).
StopList mix_stops(const StopList& stops, std::string_view toward, double t);

// ---------------------------------------------------------------- Qt forms

// Takes an Rgb or any hex colour ("#1F7BFF", config::COLOR_ACCENT).
QColor qcolor(Rgb color, double alpha = 1.0);
QString qstring(std::string_view text);

// The stops as Qt gradient stops, alpha applied to every colour. Qt keeps one colour
// per position, so the second of two stops at one position moves just past it:
// the gradient shows the same hard edge the stop list describes.
QGradientStops qt_gradient_stops(const StopList& stops, double alpha = 1.0);

// ---------------------------------------------------------------- fonts

// The first entry of config::FONT_FALLBACKS that is installed, config::FONT_FAMILY
// when none is (Qt then substitutes its own default).
QString pick_font_family(const QStringList& installed);

// pick_font_family over the fonts Qt knows, chosen once. Needs a QGuiApplication.
QString font_family();

// The theme font at a size in logical pixels, bold or regular.
QFont theme_font(int px, bool bold = false);

// ---------------------------------------------------------------- application theme

// The dark palette of the brand (window, base, text, highlight...).
QPalette brand_palette();

// Style sheet for the stock widgets (push buttons, check boxes, radio buttons,
// sliders, combo boxes, menus, progress bars, scroll bars, text entries).
QString brand_style_sheet();

// Switches the application to the brand style, palette, style sheet and font.
// Call once, before any widget is made.
void apply_brand_theme(QApplication& app);

}  // namespace quarvel::shell
