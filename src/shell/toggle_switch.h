#pragma once

// The on/off switch of settings and tweak rows. Qt has no stock switch, so the
// theme draws one in its colours: the track the page accent (COLOR_ACCENT unless told)
// when on and COLOR_BORDER_ACCENT when off, a light knob that turns COLOR_ACCENT_HOVER
// under the pointer and slides across in a short animation when the switch is on screen.
//
// It is a checkable QAbstractButton: `clicked(bool)` reports what the user did,
// `setChecked` (which emits only `toggled`) puts it back when the action failed.

#include <string_view>

#include <QAbstractButton>

class QVariantAnimation;

namespace quarvel::shell {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {40, 22}; }

    // 0 with the knob at the off end, 1 at the on end; in between while it slides.
    qreal knob_position() const { return knob_; }

    // The track's fill at the on end: the accent of the page it sits on.
    void set_on_color(std::string_view color);
    QColor on_color() const { return on_color_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void slide_to(bool on);

    qreal knob_ = 0.0;
    QColor on_color_;
    bool hovered_ = false;
    QVariantAnimation* slide_;
};

}  // namespace quarvel::shell
