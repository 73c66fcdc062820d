#include "pages/line_chart.h"

#include <algorithm>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "pages/home_model.h"
#include "shell/config.h"
#include "shell/theme.h"

namespace quarvel::pages {

namespace {

// The fill fades from this alpha at the top of the plot to nothing at its bottom.
constexpr int FILL_TOP_ALPHA = 76;

QColor brand_at(double x, double width) {
    const double span = width - 2 * CHART_SIDE;
    return QColor(shell::qstring(shell::lerp_hex(config::BRAND_STOPS, span > 0 ? (x - CHART_SIDE) / span : 0.0)));
}

// The area under the line: the brand gradient across, faded downwards.
QImage fill_image(const ChartGeometry& geometry, qreal dpr) {
    const QSize size(static_cast<int>(geometry.width * dpr), static_cast<int>(CHART_PLOT_HEIGHT * dpr));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath under;
    under.moveTo(geometry.points.front().x, CHART_PLOT_HEIGHT);
    for (const ChartPoint& p : geometry.points) under.lineTo(p.x, p.y - CHART_TOP);
    under.lineTo(geometry.points.back().x, CHART_PLOT_HEIGHT);
    under.closeSubpath();
    QLinearGradient across(0, 0, geometry.width, 0);
    across.setStops(shell::qt_gradient_stops(config::BRAND_STOPS));
    painter.fillPath(under, across);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, 0, 0, CHART_PLOT_HEIGHT);
    fade.setColorAt(0, QColor(0, 0, 0, FILL_TOP_ALPHA));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, 0, geometry.width, CHART_PLOT_HEIGHT), fade);
    return image;
}

}  // namespace

LineChart::LineChart(QWidget* parent) : QWidget(parent) {
    setFixedHeight(static_cast<int>(CHART_HEIGHT));
    setObjectName("homeChart");
}

void LineChart::set_values(const std::deque<double>& values) {
    values_ = values;
    update();
}

void LineChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(shell::qstring(config::COLOR_BG_CARD)));
    const ChartGeometry geometry = chart_geometry(values_, width());
    if (geometry.points.empty()) return;
    const double w = geometry.width;

    QPen dashed(QColor(shell::qstring(config::COLOR_BORDER)), 1);
    dashed.setDashPattern({2, 2});
    painter.setPen(dashed);
    painter.drawLine(QPointF(CHART_SIDE, geometry.middle_y), QPointF(w - CHART_SIDE, geometry.middle_y));

    const QImage fill = fill_image(geometry, devicePixelRatioF());
    if (!fill.isNull()) {
        painter.drawImage(QPointF(0, CHART_TOP), fill);
        for (std::size_t i = 1; i < geometry.points.size(); ++i) {
            const ChartPoint& a = geometry.points[i - 1];
            const ChartPoint& b = geometry.points[i];
            painter.setPen(QPen(brand_at(a.x, w), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
        }
    } else {
        QPainterPath line;
        line.moveTo(geometry.points.front().x, geometry.points.front().y);
        for (std::size_t i = 1; i < geometry.points.size(); ++i) {
            const ChartPoint& a = geometry.points[i - 1];
            const ChartPoint& b = geometry.points[i];
            const double mid = (a.x + b.x) / 2;
            line.cubicTo(mid, a.y, mid, b.y, b.x, b.y);
        }
        painter.setPen(QPen(QColor(shell::qstring(config::COLOR_ACCENT)), 2));
        painter.drawPath(line);
    }

    const ChartPoint& last = geometry.points.back();
    painter.setPen(QPen(QColor(shell::qstring(config::COLOR_BG_CARD)), 2));
    painter.setBrush(brand_at(last.x, w));
    painter.drawEllipse(QPointF(last.x, last.y), 4, 4);

    painter.setPen(QColor(shell::qstring(config::COLOR_TEXT)));
    painter.setFont(shell::theme_font(12, true));
    const QFontMetricsF latest_metrics(painter.font());
    const QString latest = shell::qstring(geometry.latest);
    const double latest_width = latest_metrics.horizontalAdvance(latest);
    // Anchored at its top centre, but never cut off by the right edge.
    const double latest_left = std::min(w - CHART_SIDE - latest_width / 2, w - latest_width - 2);
    painter.drawText(QRectF(latest_left, 2, latest_width, latest_metrics.height()),
                     Qt::AlignCenter, latest);

    painter.setPen(QColor(shell::qstring(config::COLOR_TEXT_DIM)));
    painter.setFont(shell::theme_font(8));
    const QFontMetricsF label_metrics(painter.font());
    for (const ChartLabel& label : geometry.time_labels) {
        const QString text = shell::qstring(label.text);
        const double text_width = label_metrics.horizontalAdvance(text);
        // Anchored at its bottom centre.
        painter.drawText(QRectF(label.x - text_width / 2, CHART_HEIGHT - 4 - label_metrics.height(), text_width,
                                label_metrics.height()),
                         Qt::AlignCenter, text);
    }
}

}  // namespace quarvel::pages
