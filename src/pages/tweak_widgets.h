#pragma once

// The widgets the tweak pages share: themed labels, the status pill, the flat
// buttons of a card or row, the Apply/Revert pair painted from a ToggleLook, the
// status line, and the rounded surfaces of cards and rows. UI thread only.

#include <functional>
#include <string_view>

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "pages/general_tweaks_model.h"
#include "pages/toggle_look.h"
#include "shell/gradient_widgets.h"
#include "shell/rounded_frame.h"
#include "shell/theme_label.h"

namespace quarvel::shell {
class PageHost;
}

namespace quarvel::pages {

using shell::set_label_color;
using shell::text_label;
using shell::TextStyle;

// A wrapped paragraph standing on its own in a page column: at most max_width
// wide, on the left. Add it with add_paragraph, which keeps it there (a width limit
// alone would centre it, and a whole column of such paragraphs with it).
QLabel* paragraph(const QString& text, const TextStyle& style, int max_width, QWidget* parent);
void add_paragraph(QBoxLayout* column, QLabel* paragraph);
// An empty status hides the line.
void show_status(QLabel* label, const StatusLine& status);

// The inside of a row card: the text column on the left, taking the spare width,
// and the controls on the right.
struct RowColumns {
    QVBoxLayout* text;
    QHBoxLayout* controls;
};
RowColumns split_row(QWidget* card);

// A small rounded tag: the status pill and a card's category tag.
struct PillStyle {
    int px = 9;
    int radius = 6;
};
QLabel* pill_label(const PillStyle& style, QWidget* parent = nullptr);
void paint_pill(QLabel* pill, const PillLook& look, const PillStyle& style);

// A push button drawn flat from a ButtonLook: fill, hover, border, text colour and
// weight, corner radius and font size.
struct FlatButtonStyle {
    int height = 30;
    int radius = 8;
    int px = 12;
};
QPushButton* flat_button(const QString& text, const FlatButtonStyle& style, std::function<void()> on_click,
                         QWidget* parent = nullptr);
void paint_flat_button(QPushButton* button, const ButtonLook& look, const FlatButtonStyle& style);
// The Apply and Revert buttons of a row of changes (Game Boost, Graphics, BIOS).
inline constexpr FlatButtonStyle APPLY_REVERT_BUTTON{.height = 28, .radius = 8, .px = 12};

// The outline button of the pages ("Revert All", "Open Graphics"): transparent with
// a 1 px border, text COLOR_TEXT unless told, filled with `hover` under the pointer;
// never narrower than its text.
QPushButton* outline_button(const QString& text, QSize size, int px, std::string_view hover,
                            std::function<void()> on_click, QWidget* parent = nullptr,
                            std::string_view foreground = config::COLOR_TEXT);

// A 36 px text entry on the given fill: 1 px border, accent border while focused.
QLineEdit* text_entry(std::string_view fill, QWidget* parent = nullptr);

// The parts of an Apply/Revert control, painted together.
struct ToggleParts {
    QPointer<QLabel> pill;
    QPointer<QPushButton> apply;
    QPointer<QPushButton> revert;
    QPointer<QLabel> status;
    PillStyle pill_style;
    FlatButtonStyle button_style;

    // Restyles pill and buttons for a state and shows its status line (empty but
    // for a reset change).
    void paint(const ToggleLook& look);
    // Both buttons off and "Working..." while an action runs.
    void set_working();
    void enable(bool apply_enabled, bool revert_enabled);
    bool alive() const { return pill && apply && revert && status; }
};

// The dashboard's activity log as the actions' log callback, safe to carry to a
// worker thread (the log outlives the dashboard).
LogAction log_to(const shell::PageHost& host);

// A rounded surface: COLOR_BG_CARD with the given border (transparent: none).
shell::RoundedFrame* card_frame(qreal radius, std::string_view border, QWidget* parent = nullptr);

// The inside of a card with a thin gradient along its top, inset from the rounded
// corners: a column holding the strip, for the card's body to go under it.
QVBoxLayout* strip_topped_column(QWidget* card, shell::StopList stops, int above = 0);

}  // namespace quarvel::pages
