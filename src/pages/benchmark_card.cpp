#include "pages/benchmark_card.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "benchmark/card_layout.h"
#include "shell/config.h"
#include "shell/theme.h"

namespace quarvel::pages {

using benchmark::Anchor;
using benchmark::CARD_H;
using benchmark::CARD_W;
using benchmark::CardLayout;
using benchmark::CardText;
using benchmark::Ink;
using shell::qcolor;
using shell::qstring;

namespace {

// The glow is blurred at this fraction of the card's size: a radius of 140 px
// becomes one the box blur covers in a few cheap passes, and the glow has no
// detail a full-size blur would keep.
constexpr int GLOW_SCALE = 8;
constexpr int GLOW_RADIUS = 140;
constexpr int BLUR_PASSES = 3;  // three box blurs come close to a Gaussian

QColor ink_color(Ink ink) {
    switch (ink) {
        case Ink::Text: return qcolor(config::COLOR_TEXT);
        case Ink::TextDim: return qcolor(config::COLOR_TEXT_DIM);
        case Ink::TextFaint: return qcolor(config::COLOR_TEXT_FAINT);
        case Ink::Success: return qcolor(config::COLOR_SUCCESS);
        case Ink::Danger: return qcolor(config::COLOR_DANGER);
        case Ink::Card: return qcolor(config::COLOR_BG_CARD);
        case Ink::Border: return qcolor(config::COLOR_BORDER);
        case Ink::BorderAccent: return qcolor(config::COLOR_BORDER_ACCENT);
        case Ink::Gradient: break;
    }
    return qcolor(config::COLOR_ACCENT);
}

QColor shaded(QColor color, double shade) {
    return QColor(static_cast<int>(color.red() * shade), static_cast<int>(color.green() * shade),
                  static_cast<int>(color.blue() * shade));
}

QFont card_font(int px, bool bold) { return shell::theme_font(px, bold); }

double advance(std::string_view text, int px, bool bold) {
    return QFontMetricsF(card_font(px, bold)).horizontalAdvance(qstring(text));
}

// One box blur of a premultiplied image along rows (or columns), in place.
void box_blur(QImage& image, int radius, bool along_rows) {
    const int w = image.width();
    const int h = image.height();
    const int lines = along_rows ? h : w;
    const int length = along_rows ? w : h;
    std::vector<QRgb> copy(static_cast<std::size_t>(length));
    for (int line = 0; line < lines; ++line) {
        const auto pixel = [&](int i) -> QRgb& {
            return reinterpret_cast<QRgb*>(image.scanLine(along_rows ? line : i))[along_rows ? i : line];
        };
        for (int i = 0; i < length; ++i) copy[static_cast<std::size_t>(i)] = pixel(i);
        const auto at = [&](int i) { return copy[static_cast<std::size_t>(std::clamp(i, 0, length - 1))]; };
        int sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            const QRgb c = at(i);
            sum[0] += qAlpha(c), sum[1] += qRed(c), sum[2] += qGreen(c), sum[3] += qBlue(c);
        }
        const int span = 2 * radius + 1;
        for (int i = 0; i < length; ++i) {
            pixel(i) = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
            const QRgb in = at(i + radius + 1);
            const QRgb out = at(i - radius);
            sum[0] += qAlpha(in) - qAlpha(out), sum[1] += qRed(in) - qRed(out);
            sum[2] += qGreen(in) - qGreen(out), sum[3] += qBlue(in) - qBlue(out);
        }
    }
}

QImage glow_layer() {
    QImage small(CARD_W / GLOW_SCALE, CARD_H / GLOW_SCALE, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter p(&small);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1.0 / GLOW_SCALE, 1.0 / GLOW_SCALE);
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(config::COLOR_ACCENT_VIOLET, 70 / 255.0));
        p.drawEllipse(QRectF(QPointF(460, -380), QPointF(1380, 420)));
        p.setBrush(qcolor(config::COLOR_ACCENT_CYAN, 55 / 255.0));
        p.drawEllipse(QRectF(QPointF(-340, -300), QPointF(420, 380)));
    }
    // Three box passes of half-width r spread about as far as a Gaussian whose
    // standard deviation is r: sqrt(3 * ((2r + 1)^2 - 1) / 12) is close to r.
    const int radius = std::max(1, GLOW_RADIUS / GLOW_SCALE);
    for (int pass = 0; pass < BLUR_PASSES; ++pass) {
        box_blur(small, radius, true);
        box_blur(small, radius, false);
    }
    return small.scaled(CARD_W, CARD_H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Where the text's baseline starts for its anchor.
QPointF baseline_origin(const CardText& text, const QFontMetricsF& metrics) {
    const double width = metrics.horizontalAdvance(qstring(text.text));
    const double middle = (metrics.ascent() - metrics.descent()) / 2.0;
    switch (text.anchor) {
        case Anchor::TopLeft: return {double(text.x), text.y + metrics.ascent()};
        case Anchor::LeftMiddle: return {double(text.x), text.y + middle};
        case Anchor::RightMiddle: return {text.x - width, text.y + middle};
        case Anchor::Centre: break;
    }
    return {text.x - width / 2.0, text.y + middle};
}

void draw_text(QPainter& p, const CardText& text) {
    const QFont font = card_font(text.px, text.bold);
    const QFontMetricsF metrics(font);
    const QPointF origin = baseline_origin(text, metrics);
    if (text.ink != Ink::Gradient) {
        p.setFont(font);
        p.setPen(ink_color(text.ink));
        p.drawText(origin, qstring(text.text));
        return;
    }
    // The gradient runs across the text's own box, cyan at its left edge to violet at its right.
    QPainterPath path;
    path.addText(origin, font, qstring(text.text));
    const QRectF box = path.boundingRect();
    QLinearGradient gradient(box.topLeft(), box.topRight());
    gradient.setStops(shell::qt_gradient_stops(config::BRAND_STOPS));
    p.fillPath(path, gradient);
}

void draw_layout(QPainter& p, const CardLayout& layout) {
    for (const benchmark::CardBox& box : layout.boxes) {
        const QRectF rect(QPointF(box.x0, box.y0), QPointF(box.x1, box.y1));
        const double inset = box.outline_px / 2.0;
        p.setPen(QPen(ink_color(box.outline), box.outline_px));
        p.setBrush(shaded(ink_color(box.fill), box.fill_shade));
        p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), box.radius, box.radius);
    }
    for (const benchmark::CardLine& line : layout.lines) {
        p.setPen(QPen(ink_color(line.ink), line.px));
        p.drawLine(QPointF(line.x0, line.y0), QPointF(line.x1, line.y1));
    }
    for (const CardText& text : layout.texts) draw_text(p, text);
}

}  // namespace

QImage render_card(const store::Json& before, const store::Json& after, const std::filesystem::path& logo_path) {
    QImage card(CARD_W, CARD_H, QImage::Format_RGB32);
    QImage logo;
    if (!logo_path.empty()) logo.load(QString::fromStdU16String(logo_path.u16string()));
    const CardLayout layout = benchmark::card_layout(before, after, !logo.isNull(), advance);

    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient background(0, 0, 0, CARD_H);
    background.setColorAt(0.0, qcolor(config::COLOR_BG_GRADIENT_TOP));
    background.setColorAt(1.0, qcolor(config::COLOR_BG));
    p.fillRect(card.rect(), background);
    p.drawImage(0, 0, glow_layer());
    if (!logo.isNull()) {
        p.drawImage(QRect(benchmark::CARD_MARGIN, 64, 92, 92),
                    logo.scaled(92, 92, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    draw_layout(p, layout);
    p.end();
    return card.convertToFormat(QImage::Format_RGB888);
}

QImage cached_card(const store::Json& before, const store::Json& after) {
    static std::pair<std::string, QImage> last;
    const auto time_of = [](const store::Json& run) {
        return run.is_object() && run.contains("time") && run["time"].is_string() ? run["time"].get<std::string>() : "";
    };
    const std::string key = time_of(before) + "|" + time_of(after);
    if (last.first != key || last.second.isNull()) last = {key, render_card(before, after, config::logo_large_path())};
    return last.second;
}

}  // namespace quarvel::pages
