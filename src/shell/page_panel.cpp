/*
 * Builds a rounded panel holding one vertically scrolling column. Viewport and body stay unfilled,
 * so the fill painted by the panel itself shows behind the content.
 */
#include "shell/page_panel.h"

#include <QScrollBar>

#include "shell/config.h"
#include "shell/theme.h"

namespace quarvel::shell {

namespace {
constexpr int WHEEL_UNIT_PX = 48;
}

PagePanel::PagePanel(QWidget* parent)
    : RoundedFrame(qcolor(config::COLOR_BG_PANEL), qcolor(config::COLOR_BORDER), 14, parent),
      scroll_(new QScrollArea(this)),
      body_(new QWidget),
      column_(new QVBoxLayout(body_)) {
    setObjectName("pagePanel");
    auto* frame = new QVBoxLayout(this);
    // The scroll area sits inside the border and clear of the rounded corners.
    frame->setContentsMargins(2, 6, 2, 6);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so content wraps or shrinks to fit and only the
    // height scrolls.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet("QScrollArea { background: transparent; }");
    scroll_->viewport()->setAutoFillBackground(false);
    body_->setObjectName("pageBody");
    column_->setContentsMargins(20, 14, 20, 18);
    column_->setSpacing(12);
    column_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(body_);
    body_->setAutoFillBackground(false);  // setWidget turned it on; the panel shows through
    frame->addWidget(scroll_);
}

void PagePanel::scroll_units(int units) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The scroll bar clamps the value to its range, so a step past either end stops there; -2
    // units move 96 px up.
    bar->setValue(bar->value() + units * WHEEL_UNIT_PX);
}

}  // namespace quarvel::shell
