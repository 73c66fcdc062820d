#pragma once

// The confirmation asked before a destructive action: a small modal window over
// the main window with "Cancel" and "Confirm". Only "Confirm" runs on_confirm;
// "Cancel" and closing the window run on_cancel (a page that flipped a switch
// ahead of the question flips it back there). A long message makes the dialog
// taller, so its buttons always stay in view.

#include <functional>

#include <QDialog>

namespace quarvel::shell {

inline constexpr int CONFIRM_WIDTH = 380;
inline constexpr int CONFIRM_MIN_HEIGHT = 230;

// Places a dialog of the given size over the centre of root (the screen while
// root has no size yet). The size is passed in: a dialog not yet shown has none.
void center_modal(QWidget* modal, int width, int height, QWidget* root);

// Shows the dialog and returns it (it deletes itself when closed).
QDialog* confirm_modal(QWidget* root, const QString& title, const QString& message,
                       std::function<void()> on_confirm, std::function<void()> on_cancel = {});

}  // namespace quarvel::shell
