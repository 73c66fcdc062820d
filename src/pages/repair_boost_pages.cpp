#include "pages/repair_boost_pages.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "pages/repair_boost_model.h"
#include "pages/tweak_widgets.h"
#include "pages/what_changes.h"
#include "shell/page_host.h"
#include "shell/gradient_widgets.h"
#include "shell/page_panel.h"
#include "shell/theme.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qstring;

namespace {

constexpr int REDIRECT_BUTTON_WIDTH = 150;

// A row: a card with the text column on the left and the controls on the right.
struct RowFrame {
    shell::RoundedFrame* card;
    QVBoxLayout* text;
    QHBoxLayout* controls;
};

RowFrame row_frame(QWidget* parent, bool bordered) {
    auto* card = card_frame(8, bordered ? config::COLOR_BORDER : std::string_view("transparent"), parent);
    const RowColumns columns = split_row(card);
    QVBoxLayout* text = columns.text;
    QHBoxLayout* controls = columns.controls;
    return {card, text, controls};
}

QLabel* row_title(const std::string& title, QWidget* parent) {
    return text_label(qstring(title), {.px = 12, .bold = true}, parent);
}

// A wrapped line of a row's text column: at most `width` wide where the row sets a
// limit (0: as wide as the column).
QLabel* add_row_text(QVBoxLayout* column, const QString& text, TextStyle style, int width, QWidget* parent) {
    style.wrap = true;
    if (width <= 0) {
        QLabel* label = text_label(text, style, parent);
        column->addWidget(label);
        return label;
    }
    QLabel* label = paragraph(text, style, width, parent);
    add_paragraph(column, label);
    return label;
}

const TextStyle ROW_TEXT{.px = 10, .color = config::COLOR_TEXT_DIM};
const TextStyle ROW_STATUS{.px = 9, .color = config::COLOR_TEXT_DIM};

// ---------------------------------------------------------------- one-shot rows

struct OneShotLayout {
    bool bordered = false;
    bool result_beside = false;  // the run rows show their result left of the button
    int button_width = 76;
    int text_width = 0;    // wrap limits of the description and the result line
    int result_width = 0;
};

QWidget* build_one_shot_row(PageHost& host, const OneShotRow& row, const OneShotLayout& layout, QWidget* parent) {
    RowFrame frame = row_frame(parent, layout.bordered);
    frame.text->addWidget(row_title(row.title, frame.card));
    add_row_text(frame.text, qstring(row.description), ROW_TEXT, layout.text_width, frame.card);
    if (!row.note.empty()) {
        frame.text->addWidget(text_label(qstring(row.note), {.px = 9, .color = config::COLOR_ACCENT}, frame.card));
    }
    if (!row.warning.empty()) {
        frame.text->addWidget(text_label(qstring(row.warning), {.px = 9, .color = config::COLOR_WARNING}, frame.card));
    }

    QLabel* result = nullptr;
    if (layout.result_beside) {
        result = text_label({}, {.px = 10, .color = config::COLOR_TEXT_DIM, .wrap = true}, frame.card);
        result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        result->setFixedWidth(180);
        frame.controls->addWidget(result, 0, Qt::AlignVCenter);
        frame.controls->addSpacing(8);
    } else {
        result = add_row_text(frame.text, {}, ROW_STATUS, layout.result_width, frame.card);
    }
    result->setObjectName(qstring("result:" + row.title));
    show_status(result, {});

    auto* run = new shell::GradientButton("Run", {.width = layout.button_width, .height = 28, .corner_radius = 8},
                                          frame.card);
    run->setObjectName(qstring("run:" + row.title));
    frame.controls->addWidget(run, 0, Qt::AlignVCenter);

    QPointer<shell::GradientButton> button = run;
    QPointer<QLabel> line = result;
    auto start = [&host, row, button, line] {
        if (!button || !line) return;
        button->set_text(qstring(row.busy_button));
        button->setEnabled(false);
        show_status(line, {row.busy_status, std::string(config::COLOR_TEXT_DIM)});
        host.bg([row, log = log_to(host)] { return run_one_shot(row, log); },
                [row, button, line](std::optional<Result> outcome) {
                    if (!button || !line) return;
                    button->set_text("Run");
                    button->setEnabled(true);
                    show_status(line, one_shot_result(row, outcome.value_or(Result{})));
                });
    };
    run->set_command([&host, row, start] {
        if (row.confirmation) {
            host.confirm_modal(qstring(row.confirmation->title), qstring(row.confirmation->message), start);
        } else {
            start();
        }
    });
    return frame.card;
}

QWidget* build_run_tweak_row(PageHost& host, const OneShotRow& row, QWidget* parent) {
    return build_one_shot_row(host, row, {.result_beside = true, .button_width = 70}, parent);
}

QWidget* build_disk_health_row(PageHost& host, const OneShotRow& row, QWidget* parent) {
    return build_one_shot_row(host, row, {.result_width = 560}, parent);
}

QWidget* build_network_reset_row(PageHost& host, const OneShotRow& row, QWidget* parent) {
    return build_one_shot_row(host, row, {.bordered = true, .text_width = 560, .result_width = 560}, parent);
}

// ---------------------------------------------------------------- Apply/Revert rows

// text_width: the wrap limit of the description (0: as wide as the row).
QWidget* build_toggle_row(PageHost& host, const ToggleRow& row, int text_width, QWidget* parent) {
    RowFrame frame = row_frame(parent, false);
    ToggleParts parts{.pill_style = {.px = 8, .radius = 5}, .button_style = APPLY_REVERT_BUTTON};

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(row_title(row.title, frame.card), 0, Qt::AlignVCenter);
    parts.pill = pill_label(parts.pill_style, frame.card);
    heading->addWidget(parts.pill, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    add_what_changes(heading, row.toggle.record_key, frame.card);
    frame.text->addLayout(heading);
    add_row_text(frame.text, qstring(row.description), ROW_TEXT, text_width, frame.card);
    parts.status = add_row_text(frame.text, {}, ROW_STATUS, 520, frame.card);

    parts.apply = flat_button("Apply", APPLY_REVERT_BUTTON, {}, frame.card);
    parts.revert = flat_button("Revert", APPLY_REVERT_BUTTON, {}, frame.card);
    for (auto* button : {parts.apply.data(), parts.revert.data()}) {
        button->setFixedWidth(76);
        frame.controls->addWidget(button, 0, Qt::AlignVCenter);
    }
    parts.apply->setObjectName(qstring("apply:" + row.title));
    parts.revert->setObjectName(qstring("revert:" + row.title));
    const std::string accent = host.accent();
    parts.paint(toggle_look(toggle_row_applied(row), accent));

    auto act = [&host, row, parts, accent](TweakAction action) mutable {
        parts.set_working();
        host.bg([row, action, log = log_to(host)] { return tweaks::run_toggle(row.toggle, action, log); },
                [row, parts, accent](std::optional<Result> outcome) mutable {
                    const ToggleRowAfter after = finish_toggle(row, outcome.value_or(Result{}));
                    parts.paint(toggle_look(after.applied, accent));
                    if (parts.alive()) show_status(parts.status, after.status);
                });
    };
    QObject::connect(parts.apply, &QPushButton::clicked, frame.card, [act]() mutable { act(TweakAction::apply); });
    QObject::connect(parts.revert, &QPushButton::clicked, frame.card, [act]() mutable { act(TweakAction::revert); });
    return frame.card;
}

QWidget* build_paired_tweak_row(PageHost& host, const ToggleRow& row, QWidget* parent) {
    return build_toggle_row(host, row, 0, parent);
}

QWidget* build_background_apps_row(PageHost& host, const ToggleRow& row, QWidget* parent) {
    return build_toggle_row(host, row, 520, parent);
}

// ---------------------------------------------------------------- redirect rows

QWidget* build_redirect_tweak_row(PageHost& host, const RedirectRow& row, QWidget* parent) {
    RowFrame frame = row_frame(parent, false);
    frame.text->addWidget(row_title(row.title, frame.card));
    add_row_text(frame.text, qstring(row.note), ROW_TEXT, 560, frame.card);
    auto* open = outline_button(qstring(row.button_label), {REDIRECT_BUTTON_WIDTH, 28}, 12, config::COLOR_BG_CARD_HOVER,
                                [&host, page = row.page_key] { host.open_feature(page); }, frame.card);
    open->setObjectName(qstring("open:" + row.page_key));
    frame.controls->addWidget(open, 0, Qt::AlignVCenter);
    return frame.card;
}

QWidget* build_row(PageHost& host, const ModuleRow& row, QWidget* parent) {
    switch (row.kind) {
        case RowKind::run:
            return build_run_tweak_row(host, std::get<OneShotRow>(row.body), parent);
        case RowKind::disk_health:
            return build_disk_health_row(host, std::get<OneShotRow>(row.body), parent);
        case RowKind::network_reset:
            return build_network_reset_row(host, std::get<OneShotRow>(row.body), parent);
        case RowKind::paired:
            return build_paired_tweak_row(host, std::get<ToggleRow>(row.body), parent);
        case RowKind::background_apps:
            return build_background_apps_row(host, std::get<ToggleRow>(row.body), parent);
        case RowKind::redirect:
            return build_redirect_tweak_row(host, std::get<RedirectRow>(row.body), parent);
    }
    return nullptr;
}

}  // namespace

void render_tweak_list(PageHost& host, const std::vector<tweaks::TweakModule>& modules) {
    shell::PagePanel* page = host.panel();
    QVBoxLayout* column = page->column();
    add_paragraph(
        column, paragraph(qstring(MODULE_LIST_INTRO), {.px = 11, .color = config::COLOR_TEXT_DIM}, 640, page->body()));
    for (const auto& section : plan_module_rows(modules)) {
        auto* block = new QVBoxLayout;
        block->setContentsMargins(0, 8, 0, 0);
        block->setSpacing(6);
        block->addWidget(text_label(qstring(section.heading), {.px = 10, .bold = true, .color = config::COLOR_ACCENT},
                                    page->body()));
        for (const auto& row : section.rows) block->addWidget(build_row(host, row, page->body()));
        column->addLayout(block);
    }
}

void add_repair_boost_pages(shell::DashboardParts& parts) {
    parts.pages["fix_repair"].render = [](PageHost& host) { render_tweak_list(host, tweaks::FIX_AND_REPAIR_MODULES); };
    parts.pages["game_boost"].render = [](PageHost& host) { render_tweak_list(host, tweaks::GAME_BOOST_MODULES); };
}

}  // namespace quarvel::pages
