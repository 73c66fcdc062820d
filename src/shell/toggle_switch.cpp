#include "shell/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "shell/config.h"
#include "shell/theme.h"

namespace quarvel::shell {

namespace {

constexpr int SLIDE_MS = 120;
constexpr qreal KNOB_INSET = 3;

QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent), on_color_(qcolor(config::COLOR_ACCENT)), slide_(new QVariantAnimation(this)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    slide_->setDuration(SLIDE_MS);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knob_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::slide_to);
}

void ToggleSwitch::set_on_color(std::string_view color) {
    on_color_ = qcolor(color);
    update();
}

void ToggleSwitch::slide_to(bool on) {
    const qreal target = on ? 1.0 : 0.0;
    slide_->stop();
    if (!isVisible()) {
        knob_ = target;
        update();
        return;
    }
    slide_->setStartValue(knob_);
    slide_->setEndValue(target);
    slide_->start();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.4);
    const QRectF track(rect());
    const qreal radius = track.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(track, radius, radius);
    painter.fillPath(pill, mix(qcolor(config::COLOR_BORDER_ACCENT), on_color_, knob_));

    const qreal diameter = track.height() - 2 * KNOB_INSET;
    const qreal travel = track.width() - 2 * KNOB_INSET - diameter;
    const QRectF knob(KNOB_INSET + travel * knob_, KNOB_INSET, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hovered_ && isEnabled() ? qcolor(config::COLOR_ACCENT_HOVER) : qcolor(config::COLOR_TEXT));
    painter.drawEllipse(knob);
}

void ToggleSwitch::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToggleSwitch::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace quarvel::shell
