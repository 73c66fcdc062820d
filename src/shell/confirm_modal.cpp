/*
 * Builds the confirmation dialog, sizes it to its message, places it over the main window and
 * shows it without waiting for the answer. The buttons only accept or reject; the finished signal
 * then runs one of the two callbacks, so closing the window takes the same path as Cancel. The
 * height is worked out from the filled layout, and center_modal() needs that size, so contents,
 * size, position and show come in this order.
 */
#include "shell/confirm_modal.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/app_icon.h"
#include "shell/config.h"
#include "shell/rounded_frame.h"
#include "shell/theme.h"
#include "shell/theme_label.h"
#include "shell/window_geometry.h"

namespace quarvel::shell {

void center_modal(QWidget* modal, int width, int height, QWidget* root) {
    QWidget* window = root ? root->window() : nullptr;
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QSize screen_size = screen ? screen->geometry().size() : QSize(width, height);
    WindowPoint root_at = window ? WindowPoint{window->x(), window->y()} : WindowPoint{};
    // A hidden window may have a size but counts as having none and is passed on as 0 x 0;
    // modal_position() also gets the screen's size to work with.
    WindowSize root_size = window && window->isVisible() ? WindowSize{window->width(), window->height()}
                                                         : WindowSize{0, 0};
    WindowPoint at = modal_position(root_at, root_size, {screen_size.width(), screen_size.height()}, {width, height});
    modal->setGeometry(at.x, at.y, width, height);
}

namespace {

// %4 is the text colour shared by both buttons; border is a whole CSS value, such as "none" or
// "1px solid" and a colour.
QString button_sheet(std::string_view fill, std::string_view hover, std::string_view border) {
    return QString("QPushButton { background: %1; color: %4; border: %3; border-radius: 8px; }"
                   "QPushButton:hover { background: %2; }")
        .arg(qstring(fill), qstring(hover), qstring(border), qstring(config::COLOR_TEXT));
}

}  // namespace

QDialog* confirm_modal(QWidget* root, const QString& title, const QString& message,
                       std::function<void()> on_confirm, std::function<void()> on_cancel) {
    auto* dialog = new QDialog(root ? root->window() : nullptr);
    // The dialog deletes itself after accept, reject or close, so a caller that keeps the returned
    // pointer must guard it, for instance with QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setObjectName("confirmModal");
    apply_app_icon(dialog);
    dialog->setStyleSheet(QString("QDialog#confirmModal { background: %1; }").arg(qstring(config::COLOR_BG)));

    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(10, 10, 10, 10);
    auto* card = new RoundedFrame(qcolor(config::COLOR_BG_PANEL), qcolor(config::COLOR_BORDER_ACCENT), 14, dialog);
    outer->addWidget(card);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(0);
    // The title and message may name things from outside (an app, a game): shown as written.
    column->addWidget(text_label(QString::fromUtf8("⚠"), {.px = 16, .bold = true, .color = config::COLOR_DANGER}, card));
    column->addSpacing(4);
    column->addWidget(text_label(title, {.px = 15, .bold = true}, card));
    column->addSpacing(10);
    auto* text = text_label(message, {.px = 12, .color = config::COLOR_TEXT_DIM, .wrap = true}, card);
    // 380 wide less margins of 10 and 18 on each side leaves 324, so the 320 px text fits and
    // wraps at a known width.
    text->setFixedWidth(320);
    text->setObjectName("confirmMessage");
    column->addWidget(text);
    column->addSpacing(20);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new QPushButton("Cancel", card);
    cancel->setObjectName("confirmCancel");
    cancel->setStyleSheet(button_sheet("transparent", config::COLOR_BG_CARD,
                                       QString("1px solid %1").arg(qstring(config::COLOR_BORDER)).toStdString()));
    auto* confirm = new QPushButton("Confirm", card);
    confirm->setObjectName("confirmConfirm");
    confirm->setStyleSheet(button_sheet(config::COLOR_DANGER, "#D64545", "none"));
    for (QPushButton* button : {cancel, confirm}) {
        button->setFixedHeight(36);
        button->setFont(theme_font(12, true));
        button->setCursor(Qt::PointingHandCursor);
        // Without this a QPushButton in a dialog can become the default, and Enter could set off
        // the destructive action.
        button->setAutoDefault(false);
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);

    // Confirm runs its action only after the dialog has let go of its hold.
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The callbacks are copied into the connection, as this function returns before either is
    // called. An empty one is skipped, so on_cancel may be left out.
    QObject::connect(dialog, &QDialog::finished, dialog, [on_confirm, on_cancel](int result) {
        if (result == QDialog::Accepted) {
            if (on_confirm) on_confirm();
        } else if (on_cancel) {
            on_cancel();
        }
    });

    // Grow to fit the message: the fixed width wraps it, the layout gives the height.
    int height = std::max(CONFIRM_MIN_HEIGHT, outer->totalHeightForWidth(CONFIRM_WIDTH));
    if (height <= 0) height = std::max(CONFIRM_MIN_HEIGHT, dialog->sizeHint().height());
    dialog->setFixedSize(CONFIRM_WIDTH, height);
    center_modal(dialog, CONFIRM_WIDTH, height, root);
    dialog->show();
    return dialog;
}

}  // namespace quarvel::shell
