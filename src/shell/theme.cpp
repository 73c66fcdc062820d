#include "shell/theme.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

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

namespace {

// Fusion with check boxes and radio buttons in the accent colours and a white mark,
// and combo boxes with an accent arrow block. A style sheet could fill them but
// would lose their marks, so they are painted here.
class BrandStyle : public QProxyStyle {
public:
    BrandStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight || metric == PM_ExclusiveIndicatorWidth ||
            metric == PM_ExclusiveIndicatorHeight) {
            return 16;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool on = option->state & (State_On | State_NoChange);
        const bool hover = option->state & State_MouseOver;
        const bool round = element == PE_IndicatorRadioButton;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled)) painter->setOpacity(0.4);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        if (round) {
            shape.addEllipse(box);
        } else {
            shape.addRoundedRect(box, 4, 4);
        }
        const QColor accent = qcolor(hover ? config::COLOR_ACCENT_HOVER : config::COLOR_ACCENT);
        painter->fillPath(shape, on ? accent : qcolor(config::COLOR_BG_CARD));
        painter->setPen(QPen(on || hover ? accent : qcolor(config::COLOR_BORDER_ACCENT), 1));
        painter->drawPath(shape);
        if (on && round) {
            const qreal dot = box.width() * 0.36;
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::white);
            painter->drawEllipse(box.center(), dot / 2, dot / 2);
        } else if (option->state & State_NoChange) {
            painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(box.left() + box.width() * 0.28, box.center().y()),
                              QPointF(box.right() - box.width() * 0.28, box.center().y()));
        } else if (on) {
            QPainterPath tick(QPointF(box.left() + box.width() * 0.26, box.top() + box.height() * 0.52));
            tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.69);
            tick.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.33);
            painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
        painter->restore();
    }

    // A combo box: an elevated rounded field with an accent arrow block at its right.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || combo == nullptr || combo->editable) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const bool hover = (option->state & State_MouseOver) && (option->state & State_Enabled);
        const QRectF field = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(field, COMBO_RADIUS, COMBO_RADIUS);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled)) painter->setOpacity(0.4);
        painter->fillPath(shape, qcolor(config::COLOR_BG_ELEVATED));
        const QRectF arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
        painter->setClipPath(shape);
        painter->fillRect(QRectF(arrow.left(), field.top(), field.right() - arrow.left(), field.height()),
                          qcolor(hover ? config::COLOR_ACCENT_HOVER : config::COLOR_ACCENT));
        painter->setClipping(false);
        painter->setPen(QPen(qcolor(option->state & State_HasFocus ? config::COLOR_BORDER_ACCENT : config::COLOR_BORDER), 1));
        painter->drawPath(shape);
        painter->restore();
        draw_chevron(arrow, option->state, painter);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        if (control != CC_ComboBox || (sub != SC_ComboBoxArrow && sub != SC_ComboBoxEditField)) {
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
        const QRect area = option->rect;
        const int arrow_left = area.right() + 1 - COMBO_ARROW_WIDTH;
        if (sub == SC_ComboBoxArrow) return {arrow_left, area.top(), COMBO_ARROW_WIDTH, area.height()};
        return QRect(QPoint(area.left() + 10, area.top() + 1), QPoint(arrow_left - 6, area.bottom() - 1));
    }

private:
    static constexpr qreal COMBO_RADIUS = 6;
    static constexpr int COMBO_ARROW_WIDTH = 26;

    // The drop-down arrow of combo boxes: a light chevron.
    static void draw_chevron(const QRectF& area, State state, QPainter* painter) {
        const qreal half = std::min<qreal>(4, std::min(area.width(), area.height()) / 3);
        const QPointF centre = area.center();
        QPainterPath chevron(QPointF(centre.x() - half, centre.y() - half / 2));
        chevron.lineTo(centre.x(), centre.y() + half / 2);
        chevron.lineTo(centre.x() + half, centre.y() - half / 2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(state & State_Enabled)) painter->setOpacity(0.4);
        painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(chevron);
        painter->restore();
    }
};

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

QStyle* make_brand_style() { return new BrandStyle; }

void apply_brand_theme(QApplication& app) {
    app.setStyle(make_brand_style());
    app.setPalette(brand_palette());
    app.setFont(theme_font(12));
    app.setStyleSheet(brand_style_sheet());
}

}  // namespace quarvel::shell
