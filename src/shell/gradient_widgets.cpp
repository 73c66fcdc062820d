#include "shell/gradient_widgets.h"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "shell/brand_images.h"
#include "shell/theme.h"

namespace quarvel::shell {

namespace {

// Characters as the user counts them: code points, not UTF-16 units.
QStringList characters_of(const QString& text) {
    QStringList characters;
    for (char32_t c : text.toUcs4()) characters.append(QString::fromUcs4(&c, 1));
    return characters;
}

int character_count(const QString& text) { return static_cast<int>(characters_of(text).size()); }

QPainterPath rounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    if (radius > 0) {
        path.addRoundedRect(rect, radius, radius);
    } else {
        path.addRect(rect);
    }
    return path;
}

void smooth(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

}  // namespace

// ---------------------------------------------------------------- painting

qreal device_pixel_ratio(const QPainter& painter) {
    const QTransform transform = painter.deviceTransform();
    const qreal scale = std::hypot(transform.m11(), transform.m12());
    return scale > 0 ? scale : 1.0;
}

void paint_gradient(QPainter& painter, const QRectF& rect, const StopList& stops, Qt::Orientation direction,
                    qreal radius, double alpha) {
    if (rect.isEmpty() || stops.empty()) return;
    QLinearGradient gradient(rect.topLeft(), direction == Qt::Horizontal ? rect.topRight() : rect.bottomLeft());
    gradient.setStops(qt_gradient_stops(stops, alpha));
    painter.fillPath(rounded(rect, radius), gradient);
}

void paint_gradient_ring(QPainter& painter, const QRectF& rect, const StopList& stops, qreal radius,
                         qreal thickness, double alpha) {
    if (rect.isEmpty() || stops.empty()) return;
    QPainterPath ring = rounded(rect, radius);
    QRectF inner = rect.adjusted(thickness, thickness, -thickness, -thickness);
    if (!inner.isEmpty()) ring.addPath(rounded(inner, std::max<qreal>(radius - thickness, 0)));
    ring.setFillRule(Qt::OddEvenFill);
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setStops(qt_gradient_stops(stops, alpha));
    painter.fillPath(ring, gradient);
}

// ---------------------------------------------------------------- strips and patches

GradientPatch::GradientPatch(QSize size, StopList stops, Qt::Orientation direction, qreal radius, QWidget* parent)
    : QWidget(parent), stops_(stops), direction_(direction), radius_(radius) {
    setFixedSize(size);
}

void GradientPatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    smooth(painter);
    paint_gradient(painter, QRectF(rect()), stops_, direction_, radius_);
}

GradientPatch* gradient_patch(QWidget* parent, int width, int height, StopList stops, Qt::Orientation direction,
                              qreal radius) {
    return new GradientPatch({width, height}, stops, direction, radius, parent);
}

GradientStrip::GradientStrip(StopList stops, Qt::Orientation orientation, int thickness, QWidget* parent)
    : QWidget(parent), stops_(stops), orientation_(orientation) {
    const int cross = std::max(1, thickness);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(cross);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(cross);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void GradientStrip::set_stops(const StopList& stops) {
    if (stops == stops_) return;
    stops_ = stops;
    update();
}

void GradientStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_gradient(painter, QRectF(rect()), stops_, orientation_);
}

// ---------------------------------------------------------------- progress bar

GradientBar::GradientBar(int width, int height, std::string_view track, StopList stops, QWidget* parent)
    : QWidget(parent), track_(qcolor(track)), stops_(stops) {
    setFixedSize(width, height);
}

int GradientBar::fill_width_px(int width_px, double value) {
    const int fill = static_cast<int>(width_px * value);
    return fill < 2 ? 0 : fill;
}

int GradientBar::current_fill_px() const {
    return fill_width_px(qRound(width() * devicePixelRatioF()), value_);
}

void GradientBar::set(double value) {
    value_ = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    if (current_fill_px() != painted_fill_px_) update();
}

void GradientBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal dpr = device_pixel_ratio(painter);
    const int width_px = qRound(width() * dpr);
    if (width_px <= 2 || qRound(height() * dpr) <= 2) return;
    smooth(painter);
    const QRectF area(rect());
    const qreal radius = area.height() / 2;
    painter.fillPath(rounded(area, radius), track_);
    painted_fill_px_ = fill_width_px(width_px, value_);
    if (painted_fill_px_ > 0) {
        paint_gradient(painter, QRectF(0, 0, painted_fill_px_ / dpr, area.height()), stops_, Qt::Horizontal, radius);
    }
}

// ---------------------------------------------------------------- buttons

int gradient_button_width(const QString& text) {
    return std::max(140, static_cast<int>(character_count(text) * 7.6) + 34);
}

GradientButton::GradientButton(const QString& text, ButtonOptions options, QWidget* parent)
    : GradientButton(text, std::move(options),
                     Look{.normal = {config::BUTTON_STOPS},
                          .hover = {config::BUTTON_STOPS_HOVER},
                          .disabled = {config::BUTTON_STOPS, false, 0.35},
                          .rest_text = QColor(Qt::white),
                          .white_text_on_hover = false,
                          .font_px = 12},
                     parent) {}

GradientButton::GradientButton(const QString& text, ButtonOptions options, Look look, QWidget* parent)
    : QWidget(parent),
      text_(text),
      look_(std::move(look)),
      font_(options.font.value_or(theme_font(look_.font_px, true))),
      corner_radius_(options.corner_radius),
      command_(std::move(options.command)),
      rest_text_(look_.rest_text),
      text_color_(look_.rest_text) {
    setFixedSize(options.width.value_or(gradient_button_width(text)), options.height.value_or(32));
    setCursor(Qt::PointingHandCursor);
}

void GradientButton::set_text(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void GradientButton::set_command(std::function<void()> command) { command_ = std::move(command); }

void GradientButton::set_text_color(const QColor& color) {
    rest_text_ = color;
    text_color_ = color;
    update();
}

QColor GradientButton::shown_text_color() const {
    if (isEnabled() && hovered_ && look_.white_text_on_hover) return Qt::white;
    return text_color_;
}

const GradientButton::Face& GradientButton::current_face() const {
    if (!isEnabled()) return look_.disabled;
    return hovered_ ? look_.hover : look_.normal;
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    smooth(painter);
    const QRectF area(rect());
    const Face& face = current_face();
    if (face.ring) {
        paint_gradient_ring(painter, area, face.stops, corner_radius_, 1.5, face.alpha);
    } else {
        paint_gradient(painter, area, face.stops, Qt::Horizontal, corner_radius_, face.alpha);
    }
    painter.setFont(font_);
    painter.setPen(shown_text_color());
    painter.drawText(area, Qt::AlignCenter, text_);
}

void GradientButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    if (isEnabled()) update();
    QWidget::enterEvent(event);
}

void GradientButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    if (isEnabled()) update();
    QWidget::leaveEvent(event);
}

void GradientButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled() || !command_) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // A copy: the command may replace itself through set_command.
    auto command = command_;
    command();
}

void GradientButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        text_color_ = isEnabled() ? rest_text_ : qcolor(DISABLED_TEXT_COLOR);
        update();
    }
    QWidget::changeEvent(event);
}

GradientOutlineButton::GradientOutlineButton(const QString& text, ButtonOptions options, OutlineStops stops,
                                             QWidget* parent)
    : GradientButton(text, std::move(options),
                     Look{.normal = {stops.ring, true},
                          .hover = {stops.fill},
                          .disabled = {stops.ring, true, 0.35},
                          .rest_text = qcolor(config::COLOR_TEXT),
                          .white_text_on_hover = true,
                          .font_px = 11},
                     parent) {}

// ---------------------------------------------------------------- brand text

BrandText::BrandText(const QString& text, int px, qreal tracking, StopList stops, QWidget* parent)
    : QWidget(parent) {
    set(text, px, tracking, stops);
}

QFont BrandText::font() const { return theme_font(px_, true); }

void BrandText::set(const QString& text, int px, qreal tracking, StopList stops) {
    text_ = text;
    px_ = px;
    tracking_ = tracking;
    stops_ = stops;
    const QFontMetricsF metrics(font());
    const QStringList characters = characters_of(text);
    qreal advance = tracking * std::max<qsizetype>(0, characters.size() - 1);
    for (const QString& character : characters) advance += metrics.horizontalAdvance(character);
    setFixedSize(static_cast<int>(std::ceil(advance + 2 * PAD_X)),
                 static_cast<int>(std::ceil(metrics.ascent() + metrics.descent() + 2 * PAD_Y)));
    update();
}

void BrandText::set_text(const QString& text) { set(text, px_, tracking_, stops_); }

void BrandText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    smooth(painter);
    const QFont bold = font();
    const QFontMetricsF metrics(bold);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setStops(qt_gradient_stops(stops_));
    painter.setFont(bold);
    painter.setPen(QPen(QBrush(gradient), 1));
    qreal x = PAD_X;
    const qreal baseline = PAD_Y + metrics.ascent();
    for (const QString& character : characters_of(text_)) {
        painter.drawText(QPointF(x, baseline), character);
        x += metrics.horizontalAdvance(character) + tracking_;
    }
}

BrandText* brand_text(QWidget* parent, const QString& text, int px, qreal tracking, StopList stops) {
    return new BrandText(text, px, tracking, stops, parent);
}

void set_brand_text(BrandText* label, const QString& text, int px, qreal tracking, StopList stops) {
    if (label != nullptr) label->set(text, px, tracking, stops);
}

// ---------------------------------------------------------------- version badge

QSize version_badge_size(const QString& text) { return {std::max(40, 14 + 7 * character_count(text)), 22}; }

VersionBadge::VersionBadge(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setFixedSize(version_badge_size(text));
}

void VersionBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    smooth(painter);
    const QRectF area(rect());
    paint_gradient(painter, area, config::BUTTON_STOPS, Qt::Horizontal, 7);
    painter.setFont(theme_font(11, true));
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text_);
}

VersionBadge* version_badge(QWidget* parent, const QString& text) { return new VersionBadge(text, parent); }

// ---------------------------------------------------------------- pictures

DisplayImage::DisplayImage(QSize size, Render render, QWidget* parent) : QWidget(parent), render_(std::move(render)) {
    setFixedSize(size);
}

DisplayImage::DisplayImage(QSize size, const QImage& source, QWidget* parent) : QWidget(parent) {
    setFixedSize(size);
    set_source(source);
}

void DisplayImage::set_render(Render render) {
    render_ = std::move(render);
    shown_ = QImage();
    update();
}

void DisplayImage::set_source(const QImage& source) {
    const QSize logical = size();
    set_render([source, logical](qreal dpr) { return fit_image(source, logical, dpr); });
}

void DisplayImage::paintEvent(QPaintEvent*) {
    if (!render_) return;
    QPainter painter(this);
    const qreal dpr = device_pixel_ratio(painter);
    if (shown_.isNull() || shown_.devicePixelRatio() != dpr) shown_ = render_(dpr);
    smooth(painter);
    painter.drawImage(QRectF(rect()), shown_);
}

DisplayImage* logo_with_glow(QWidget* parent, int logo_px, double spread) {
    const int side = std::max(1, static_cast<int>(logo_px * spread));
    return new DisplayImage(
        {side, side}, [logo_px, spread](qreal dpr) { return logo_with_glow_image(logo_px, dpr, spread); }, parent);
}

DisplayImage* logo_watermark(QWidget* parent, int px, double opacity) {
    return new DisplayImage(
        {px, px}, [px, opacity](qreal dpr) { return logo_watermark_image(px, dpr, opacity); }, parent);
}

DisplayImage* logo_label(QWidget* parent, int px) {
    return new DisplayImage({px, px}, [px](qreal dpr) { return logo_image(px, dpr); }, parent);
}

DisplayImage* load_display_image(QWidget* parent, const std::filesystem::path& path, QSize size) {
    return new DisplayImage(size, load_image_or_blank(path), parent);
}

}  // namespace quarvel::shell
