#include "shell/rounded_frame.h"

#include <QPainter>
#include <QPainterPath>

namespace quarvel::shell {

RoundedFrame::RoundedFrame(QColor fill, QColor border, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

void RoundedFrame::set_fill(const QColor& fill) {
    if (fill == fill_) return;
    fill_ = fill;
    update();
}

void RoundedFrame::set_border(const QColor& border) {
    if (border == border_) return;
    border_ = border;
    update();
}

void RoundedFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border runs on the half-pixel inside the edge, so it stays one crisp
    // logical pixel at any device pixel ratio.
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(border_.alpha() ? QPen(border_, 1.0) : Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(box, radius_, radius_);
}

}  // namespace quarvel::shell
