#pragma once

// The body of one dashboard page: a scrollable column in a rounded panel that fills
// the detail area. A page builds everything inside column().

#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/rounded_frame.h"

namespace quarvel::shell {

class PagePanel : public RoundedFrame {
    Q_OBJECT
public:
    explicit PagePanel(QWidget* parent);

    QWidget* body() const { return body_; }
    QVBoxLayout* column() const { return column_; }
    QScrollArea* scroll_area() const { return scroll_; }

    // Scrolls by whole units of the wheel (positive: down).
    void scroll_units(int units);

private:
    QScrollArea* scroll_;
    QWidget* body_;
    QVBoxLayout* column_;
};

}  // namespace quarvel::shell
