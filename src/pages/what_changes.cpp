#include "pages/what_changes.h"

#include <string>
#include <vector>

#include <QFrame>
#include <QVBoxLayout>

#include "pages/tweak_widgets.h"
#include "shell/theme.h"
#include "tweaks/footprint_text.h"
#include "tweaks/tweak_catalogue.h"

namespace quarvel::pages {

namespace {

using shell::qstring;
using tweaks::RecordedTweak;
using tweaks::TweakAction;

constexpr int PANEL_WIDTH = 560;

void add_side(QVBoxLayout* column, const QString& heading, const std::vector<std::string>& lines, QWidget* parent) {
    if (lines.empty()) return;
    column->addWidget(text_label(heading, {.px = 10, .bold = true, .color = config::COLOR_TEXT}, parent));
    for (const std::string& line : lines) {
        QLabel* label = paragraph(qstring(line), {.px = 10, .color = config::COLOR_TEXT_DIM}, PANEL_WIDTH - 28, parent);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        add_paragraph(column, label);
    }
}

// A popup: it closes on the next click anywhere, as a menu does.
void open_panel(const RecordedTweak& tweak, QPushButton* link) {
    auto* panel = new QFrame(link, Qt::Popup);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setObjectName(qstring("what_changes_panel:" + tweak.record_key));
    // Styled by a property, not by its name: the colons in a record key would read as
    // pseudo-states in a selector, and a bare QFrame rule would reach its labels too.
    panel->setProperty("whatChanges", true);
    panel->setStyleSheet(QString("QFrame[whatChanges=\"true\"] { background: %1; border: 1px solid %2; }")
                             .arg(qstring(config::COLOR_BG_ELEVATED), qstring(config::COLOR_BORDER)));
    panel->setFixedWidth(PANEL_WIDTH);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(text_label(qstring("What changes: " + tweak.title), {.px = 11, .bold = true}, panel));
    add_side(column, "Apply", tweaks::footprint_lines(tweak.engine.touches, TweakAction::apply), panel);
    // Once applied, a revert puts back what the journal kept of the user's own.
    const tweaks::RevertLines revert = tweaks::planned_revert_lines(tweak.record_key, tweak.engine.touches);
    add_side(column, revert.puts_back_kept ? "Revert: puts back what you had before it was applied" : "Revert",
             revert.lines, panel);
    if (tweak.machine_wide) {
        column->addWidget(
            text_label("Needs administrator rights.", {.px = 9, .color = config::COLOR_WARNING}, panel));
    }
    panel->adjustSize();
    panel->move(link->mapToGlobal(QPoint(0, link->height() + 4)));
    panel->show();
}

}  // namespace

QPushButton* what_changes_link(const std::string& record_key, QWidget* parent) {
    const RecordedTweak* tweak = tweaks::find_recorded_tweak(record_key);
    if (!tweak || tweak->engine.touches.empty()) return nullptr;
    auto* link = new QPushButton("What changes", parent);
    link->setObjectName(qstring("what_changes:" + record_key));
    link->setFont(shell::theme_font(9, false));
    link->setCursor(Qt::PointingHandCursor);
    link->setFlat(true);
    link->setStyleSheet(QString("QPushButton { color: %1; background: transparent; border: none; padding: 0; }"
                                "QPushButton:hover { color: %2; text-decoration: underline; }")
                            .arg(qstring(config::COLOR_TEXT_DIM), qstring(config::COLOR_ACCENT)));
    QObject::connect(link, &QPushButton::clicked, link, [tweak, link] { open_panel(*tweak, link); });
    return link;
}

void add_what_changes(QBoxLayout* line, const std::string& record_key, QWidget* parent) {
    if (QPushButton* link = what_changes_link(record_key, parent)) line->addWidget(link, 0, Qt::AlignVCenter);
}

}  // namespace quarvel::pages
