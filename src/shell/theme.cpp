#include "shell/theme.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

#include "shell/brand_style.h"
#include "shell/config.h"

namespace quarvel::shell {

namespace {

// The integer part of a + (b - a) * k, the one rounding rule of every blend.
int blend_channel(int a, int b, double k) { return static_cast<int>(a + (b - a) * k); }

Rgb blend(Rgb a, Rgb b, double k) {
    return {blend_channel(a.r, b.r, k), blend_channel(a.g, b.g, k), blend_channel(a.b, b.b, k)};
}

int held_channel(int v) { return std::clamp(v, 0, 255); }

}  // namespace

// ---------------------------------------------------------------- colour arithmetic

Rgb lerp_stops(const StopList& stops, double t) {
    if (stops.empty()) return {};
    t = std::clamp(t, 0.0, 1.0);
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const ColorStop& from = stops[i];
        const ColorStop& to = stops[i + 1];
        if (t <= to.position) {
            double k = to.position == from.position ? 0.0 : (t - from.position) / (to.position - from.position);
            return blend(from.color, to.color, k);
        }
    }
    return stops.back().color;
}

std::string to_hex(Rgb color) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex = "#";
    for (int channel : {color.r, color.g, color.b}) {
        int v = held_channel(channel);
        hex += DIGITS[v / 16];
        hex += DIGITS[v % 16];
    }
    return hex;
}

std::string lerp_hex(const StopList& stops, double t) { return to_hex(lerp_stops(stops, t)); }

std::string mix_hex(std::string_view c1, std::string_view c2, double t) {
    return to_hex(blend(hex_to_rgb(c1), hex_to_rgb(c2), t));
}

StopList mix_stops(const StopList& stops, std::string_view toward, double t) {
    const Rgb target = hex_to_rgb(toward);
    StopList mixed;
    for (const ColorStop& stop : stops) {
        Rgb c = blend(stop.color, target, t);
        mixed.push_back({stop.position, {held_channel(c.r), held_channel(c.g), held_channel(c.b)}});
    }
    return mixed;
}

// ---------------------------------------------------------------- Qt forms

QColor qcolor(Rgb color, double alpha) {
    QColor c(held_channel(color.r), held_channel(color.g), held_channel(color.b));
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QString qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QGradientStops qt_gradient_stops(const StopList& stops, double alpha) {
    QGradientStops out;
    double previous = -1.0;
    for (const ColorStop& stop : stops) {
        double position = std::clamp(stop.position, 0.0, 1.0);
        if (position <= previous) position = std::min(1.0, std::nextafter(previous, 2.0));
        out.append({position, qcolor(stop.color, alpha)});
        previous = position;
    }
    return out;
}

// ---------------------------------------------------------------- fonts

QString pick_font_family(const QStringList& installed) {
    for (std::string_view family : config::FONT_FALLBACKS) {
        QString name = qstring(family);
        if (installed.contains(name, Qt::CaseInsensitive)) return name;
    }
    return qstring(config::FONT_FAMILY);
}

QString font_family() {
    static const QString family = pick_font_family(QFontDatabase::families());
    return family;
}

QFont theme_font(int px, bool bold) {
    QFont font(font_family());
    font.setPixelSize(std::max(1, px));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// ---------------------------------------------------------------- application theme

QPalette brand_palette() {
    using namespace config;
    QPalette palette;
    auto set = [&palette](QPalette::ColorRole role, std::string_view hex) {
        palette.setColor(QPalette::All, role, qcolor(hex));
    };
    set(QPalette::Window, COLOR_BG);
    set(QPalette::WindowText, COLOR_TEXT);
    set(QPalette::Base, COLOR_BG_CARD);
    set(QPalette::AlternateBase, COLOR_BG_PANEL);
    set(QPalette::ToolTipBase, COLOR_BG_ELEVATED);
    set(QPalette::ToolTipText, COLOR_TEXT);
    set(QPalette::PlaceholderText, COLOR_TEXT_FAINT);
    set(QPalette::Text, COLOR_TEXT);
    set(QPalette::Button, COLOR_BG_CARD);
    set(QPalette::ButtonText, COLOR_TEXT);
    set(QPalette::BrightText, "#FFFFFF");
    set(QPalette::Light, COLOR_BORDER_ACCENT);
    set(QPalette::Midlight, COLOR_BORDER);
    set(QPalette::Mid, COLOR_BORDER);
    set(QPalette::Dark, COLOR_BG_PANEL);
    set(QPalette::Shadow, COLOR_BG);
    set(QPalette::Highlight, COLOR_ACCENT);
    set(QPalette::HighlightedText, "#FFFFFF");
    set(QPalette::Link, COLOR_ACCENT_HOVER);
    set(QPalette::LinkVisited, COLOR_ACCENT_VIOLET);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, qcolor(COLOR_TEXT_FAINT));
    }
    return palette;
}

QString brand_style_sheet() {
    using namespace config;
    // Written with named slots so each rule reads as the colour role it sets.
    QString sheet = QStringLiteral(R"(
QPushButton { background: @accent; color: #FFFFFF; border: none; border-radius: 8px; padding: 6px 16px; }
QPushButton:hover { background: @accent_hover; }
QPushButton:disabled { background: @accent_dim; color: @text_faint; }
QCheckBox, QRadioButton { color: @text; spacing: 8px; }
QSlider::groove:horizontal { height: 4px; background: @border; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @accent; border-radius: 2px; }
QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0; border-radius: 7px; background: @accent; }
QSlider::handle:horizontal:hover { background: @accent_hover; }
QComboBox QAbstractItemView { background: @elevated; color: @text; border: 1px solid @border; selection-background-color: @accent; }
QMenu { background: @elevated; color: @text; border: 1px solid @border; padding: 4px; }
QMenu::item { padding: 6px 18px; border-radius: 4px; }
QMenu::item:selected { background: @accent; color: #FFFFFF; }
QProgressBar { background: @card; border: none; border-radius: 3px; color: @text; text-align: center; }
QProgressBar::chunk { background: @accent; border-radius: 3px; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:vertical { background: @border; border-radius: 4px; min-height: 28px; margin: 1px; }
QScrollBar::handle:horizontal { background: @border; border-radius: 4px; min-width: 28px; margin: 1px; }
QScrollBar::handle:hover { background: @border_accent; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox { background: @card; color: @text; border: 1px solid @border; border-radius: 6px; padding: 4px 8px; selection-background-color: @accent; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus { border-color: @border_accent; }
QToolTip { background: @elevated; color: @text; border: 1px solid @border_accent; padding: 4px 8px; }
)");
    const std::pair<const char*, std::string_view> named[] = {
        // Longer names first, so "@accent" never eats the front of "@accent_hover".
        {"@accent_hover", COLOR_ACCENT_HOVER}, {"@accent_dim", COLOR_ACCENT_DIM},
        {"@accent", COLOR_ACCENT},             {"@border_accent", COLOR_BORDER_ACCENT},
        {"@border", COLOR_BORDER},             {"@elevated", COLOR_BG_ELEVATED},
        {"@card", COLOR_BG_CARD},              {"@text_faint", COLOR_TEXT_FAINT},
        {"@text", COLOR_TEXT},
    };
    for (const auto& [slot, hex] : named) sheet.replace(QLatin1String(slot), qstring(hex));
    return sheet.trimmed();
}

void apply_brand_theme(QApplication& app) {
    app.setStyle(make_brand_style());
    app.setPalette(brand_palette());
    app.setFont(theme_font(12));
    app.setStyleSheet(brand_style_sheet());
}

}  // namespace quarvel::shell
