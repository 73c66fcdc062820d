// Draws the product's logo, a gradient "Q" ring with a play mark inside, as a
// square PNG with transparency: assets/logo_large.png is made by this program.
// The shapes are bold enough to read at 16 px and are drawn at any size from the
// same geometry, given on a 512-unit square.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "shell/config.h"
#include "shell/theme.h"

namespace {

using quarvel::shell::qt_gradient_stops;

constexpr QPointF CENTRE(250, 246);
constexpr qreal OUTER = 200;
constexpr qreal INNER = 126;
// The tail: a short bar crossing the ring's lower right at a shallower angle than
// the diagonal, so it reads as the stroke of a letter rather than a handle.
constexpr QPointF TAIL_FROM(322, 366);
constexpr QPointF TAIL_TO(446, 444);
constexpr qreal TAIL_WIDTH = 70;
constexpr qreal TAIL_GAP = 16;

QLinearGradient brand_diagonal() {
    QLinearGradient gradient(QPointF(70, 60), QPointF(450, 450));
    gradient.setStops(qt_gradient_stops(quarvel::config::BRAND_STOPS));
    return gradient;
}

QPainterPath ring() {
    QPainterPath path;
    path.addEllipse(CENTRE, OUTER, OUTER);
    path.addEllipse(CENTRE, INNER, INNER);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPainterPath tail(qreal grow) {
    QPainterPath line(TAIL_FROM);
    line.lineTo(TAIL_TO);
    QPainterPathStroker stroker;
    stroker.setWidth(TAIL_WIDTH + 2 * grow);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(line);
}

// A play mark with softened corners, pointing right, optically centred in the ring.
QPainterPath play_mark() {
    const QPointF a(218, 180), b(218, 312), c(322, 246);
    QPainterPath triangle(a);
    triangle.lineTo(b);
    triangle.lineTo(c);
    triangle.closeSubpath();
    QPainterPathStroker round;
    round.setWidth(26);
    round.setJoinStyle(Qt::RoundJoin);
    return triangle.united(round.createStroke(triangle));
}

void draw(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QLinearGradient brand = brand_diagonal();

    // The ring, notched where the tail crosses it.
    QPainterPath q = ring().subtracted(tail(TAIL_GAP));
    painter.fillPath(q, brand);
    painter.fillPath(tail(0), brand);

    // A soft sheen on the upper left of the ring.
    QLinearGradient sheen(QPointF(90, 60), QPointF(300, 300));
    sheen.setColorAt(0.0, QColor(255, 255, 255, 90));
    sheen.setColorAt(0.55, QColor(255, 255, 255, 0));
    painter.fillPath(q, sheen);

    QLinearGradient mark(QPointF(218, 180), QPointF(322, 312));
    mark.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
    mark.setColorAt(1.0, quarvel::shell::qcolor("#D9E4FF"));
    painter.fillPath(play_mark(), mark);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [SIZE]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int size = argc > 2 ? std::atoi(argv[2]) : 512;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(size / 512.0, size / 512.0);
        draw(painter);
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
