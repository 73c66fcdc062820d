#include "pages/bios_page.h"

#include <memory>
#include <vector>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "firmware/bios_states.h"
#include "pages/bios_model.h"
#include "pages/tweak_widgets.h"
#include "pages/what_changes.h"
#include "platform/platform.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "shell/user_dialogs.h"
#include "store/app_settings.h"
#include "tweaks/record_keys.h"

namespace quarvel::pages {

using firmware::BiosRecommendation;
using firmware::BiosStates;
using shell::PageHost;
using shell::qcolor;
using shell::qstring;
using tweaks::TweakAction;

namespace {

constexpr QSize ACTION_BUTTON{130, 34};
constexpr QSize CHANGE_BUTTON{130, 28};
const TextStyle DIM_11{.px = 11, .color = config::COLOR_TEXT_DIM};

// ---------------------------------------------------------------- state

// The labels and buttons a details scan fills: those of the page's newest build.
struct DetailsView {
    QPointer<QLabel> cpu, motherboard, platform, ram_speed, bios_vendor, bios_version, compatibility;
    QPointer<QLabel> status;
    QPointer<shell::GradientButton> scan;
    QPointer<QPushButton> export_button;

    bool alive() const {
        return cpu && motherboard && platform && ram_speed && bios_vendor && bios_version && compatibility && status &&
               scan && export_button;
    }
};

struct BiosPageState : shell::PageState {
    std::optional<BiosInfo> info;  // the details of the last scan that read any
    bool scanning = false;
    std::shared_ptr<DetailsView> view;
};

// The DEP row of one build of the page, shared by the redraws of the list: the
// newest known state and the buttons on screen now.
struct NxDepRow {
    TweakState state = TweakState::inactive;
    bool working = false;
    StatusLine status;
    // Numbers the newest state read or action: an older answer is dropped.
    int reading = 0;
    std::string accent;
    QPointer<QPushButton> apply;
    QPointer<QPushButton> revert;
    QPointer<QLabel> status_line;

    void paint() const {
        if (!apply || !revert || !status_line) return;
        const ApplyRevertLook look = apply_revert_look(state, accent);
        paint_flat_button(apply, look.apply, APPLY_REVERT_BUTTON);
        paint_flat_button(revert, look.revert, APPLY_REVERT_BUTTON);
        if (working) {
            apply->setEnabled(false);
            revert->setEnabled(false);
        }
        show_status(status_line,
                    working ? StatusLine{std::string(WORKING_TEXT), std::string(config::COLOR_TEXT_DIM)} : status);
    }
};

// ---------------------------------------------------------------- pieces

struct Card {
    shell::RoundedFrame* frame;
    QVBoxLayout* column;
};

Card page_card(std::string_view border, QWidget* parent) {
    auto* frame = card_frame(12, border, parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    return {frame, column};
}

// A label over its value in a column of a details grid; the value reads "—" until
// details are known.
QLabel* add_detail(QGridLayout* grid, int row, int column, std::string_view label, QWidget* parent) {
    auto* cell = new QVBoxLayout;
    cell->setSpacing(3);
    cell->addWidget(text_label(qstring(label), {.px = 9, .bold = true, .color = config::COLOR_TEXT_DIM}, parent));
    QLabel* value = text_label(qstring(bios_detail_placeholders().cpu), {.px = 13, .bold = true, .wrap = true}, parent);
    value->setObjectName(qstring("bios:value:") + qstring(label));
    cell->addWidget(value);
    grid->addLayout(cell, row, column);
    return value;
}

QGridLayout* details_grid(QVBoxLayout* column) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return grid;
}

void show_details(const DetailsView& view, const BiosDetailTexts& texts, bool exportable) {
    view.cpu->setText(qstring(texts.cpu));
    view.motherboard->setText(qstring(texts.motherboard));
    view.platform->setText(qstring(texts.platform));
    view.ram_speed->setText(qstring(texts.ram_speed));
    view.bios_vendor->setText(qstring(texts.bios_vendor));
    view.bios_version->setText(qstring(texts.bios_version));
    view.compatibility->setText(qstring(texts.compatibility));
    set_label_color(view.compatibility, texts.compatibility_color);
    view.export_button->setEnabled(exportable);
}

void show_scan_running(const DetailsView& view, bool running) {
    view.scan->set_text(qstring(running ? SCANNING_BIOS : SCAN_BIOS));
    view.scan->setEnabled(!running);
    if (running) show_status(view.status, scanning_status());
}

// Asks Windows for the firmware restart off the UI thread, the button held off until
// it answers; the answer goes to the status line.
void restart_from(PageHost& host, QPointer<QPushButton> button, QPointer<QLabel> status) {
    if (button) button->setEnabled(false);
    host.bg([log = log_to(host)] { return run_restart_to_bios(log); },
            [button, status](std::optional<platform::Result> result) {
                if (button) button->setEnabled(true);
                if (status) show_status(status, result_status(result.value_or(platform::Result{})));
            });
}

void confirm(PageHost& host, const Confirmation& question, std::function<void()> on_confirm) {
    host.confirm_modal(qstring(question.title), qstring(question.message), std::move(on_confirm));
}

// ---------------------------------------------------------------- details and actions

void start_details_scan(PageHost& host, BiosPageState& state) {
    if (state.scanning) return;
    state.scanning = true;
    if (state.view && state.view->alive()) show_scan_running(*state.view, true);
    // Bound to the dashboard, not to this build: a scan that outlives a rebuild fills
    // the page shown then, and one that ends on another page is dropped.
    host.bg_dashboard([] { return firmware::get_bios_info(); },
                      [&host, &state](std::optional<BiosInfo> result) {
                          state.scanning = false;
                          const std::shared_ptr<DetailsView> view = state.view;
                          if (host.active_key() != BIOS_PAGE || !view || !view->alive()) return;
                          show_scan_running(*view, false);
                          const DetailsScanEnd end = finish_details_scan(result);
                          state.info = end.keep;
                          show_details(*view, state.info ? bios_detail_texts(*state.info) : bios_detail_placeholders(),
                                       state.info.has_value());
                          show_status(view->status, end.status);
                      });
}

// The system's save dialog; a name typed without an extension gets ".txt", as the
// dialog's default extension gives it on Windows.
std::optional<std::filesystem::path> choose_export_file(PageHost& host) {
    auto path = shell::ask_save_file(host.dialog_parent(), {.title = qstring(EXPORT_TITLE),
                                                            .suggested_name = qstring(EXPORT_FILE_NAME),
                                                            .filter = "Text file (*.txt);;All files (*.*)"});
    if (path && !path->has_extension()) path->replace_extension(".txt");
    return path;
}

void export_settings(PageHost& host, const BiosPageState& state) {
    if (!state.info) return;
    const auto path = choose_export_file(host);
    if (!path) return;
    const StatusLine status = run_export(*state.info, *path, log_to(host));
    if (state.view && state.view->alive()) show_status(state.view->status, status);
}

QWidget* build_hardware_card(DetailsView& view, QWidget* parent) {
    Card card = page_card(config::COLOR_BORDER, parent);
    QGridLayout* grid = details_grid(card.column);
    view.cpu = add_detail(grid, 0, 0, "CPU", card.frame);
    view.motherboard = add_detail(grid, 0, 1, "MOTHERBOARD", card.frame);
    view.platform = add_detail(grid, 1, 0, "PLATFORM", card.frame);
    view.ram_speed = add_detail(grid, 1, 1, "RAM SPEED", card.frame);
    return card.frame;
}

QWidget* build_firmware_card(DetailsView& view, QWidget* parent) {
    Card card = page_card(config::COLOR_BORDER, parent);
    QGridLayout* grid = details_grid(card.column);
    view.bios_vendor = add_detail(grid, 0, 0, "BIOS VENDOR", card.frame);
    view.bios_version = add_detail(grid, 0, 1, "BIOS VERSION", card.frame);
    view.compatibility = add_detail(grid, 1, 0, "COMPATIBILITY", card.frame);
    set_label_color(view.compatibility, bios_detail_placeholders().compatibility_color);
    return card.frame;
}

QWidget* build_action_card(PageHost& host, BiosPageState& state, DetailsView& view, QWidget* parent) {
    Card card = page_card(config::COLOR_BORDER, parent);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    card.column->addLayout(line);

    view.status = text_label({}, {.px = 11, .color = config::COLOR_TEXT_DIM, .wrap = true}, card.frame);
    view.status->setObjectName("bios:status");
    show_status(view.status, ready_to_scan_status());
    line->addWidget(view.status, 1, Qt::AlignVCenter);

    view.scan =
        new shell::GradientButton(qstring(SCAN_BIOS), {.width = 110, .height = 34, .corner_radius = 8}, card.frame);
    view.scan->setObjectName("bios:scan");
    view.scan->set_command([&host, &state] { start_details_scan(host, state); });
    line->addWidget(view.scan, 0, Qt::AlignVCenter);

    view.export_button = outline_button(
        "Export Settings", ACTION_BUTTON, 11, config::COLOR_BG_PANEL, [&host, &state] { export_settings(host, state); },
        card.frame);
    view.export_button->setObjectName("bios:export");
    view.export_button->setEnabled(false);
    line->addWidget(view.export_button, 0, Qt::AlignVCenter);

    QPushButton* restart = outline_button("Restart to BIOS", ACTION_BUTTON, 11, config::COLOR_BG_PANEL, {}, card.frame);
    restart->setObjectName("bios:restart");
    QObject::connect(restart, &QPushButton::clicked, restart,
                     [&host, button = QPointer<QPushButton>(restart), status = view.status] {
                         confirm(host, restart_to_bios_confirmation(),
                                 [&host, button, status] { restart_from(host, button, status); });
                     });
    line->addWidget(restart, 0, Qt::AlignVCenter);
    return card.frame;
}

// ---------------------------------------------------------------- recommendation rows

void nx_dep_action(PageHost& host, const BiosRecommendation& row, const std::shared_ptr<NxDepRow>& dep,
                   TweakAction action) {
    confirm(host, nx_dep_confirmation(row, action), [&host, &row, dep, action] {
        ++dep->reading;
        dep->working = true;
        dep->paint();
        host.bg([&row, action, log = log_to(host)] { return run_nx_dep_action(row, action, log); },
                [dep](std::optional<NxDepAfter> after) {
                    dep->working = false;
                    if (after) {
                        dep->state = after->state;
                        dep->status = after->status;
                    }
                    dep->paint();
                });
    });
}

void add_nx_dep_buttons(PageHost& host, const BiosRecommendation& row, const std::shared_ptr<NxDepRow>& dep,
                        QHBoxLayout* line, QWidget* parent) {
    dep->apply = flat_button(
        "Apply", APPLY_REVERT_BUTTON, [&host, &row, dep] { nx_dep_action(host, row, dep, TweakAction::apply); },
        parent);
    dep->revert = flat_button(
        "Revert", APPLY_REVERT_BUTTON, [&host, &row, dep] { nx_dep_action(host, row, dep, TweakAction::revert); },
        parent);
    dep->apply->setObjectName(qstring("bios:apply:") + qstring(row.name));
    dep->revert->setObjectName(qstring("bios:revert:") + qstring(row.name));
    line->addWidget(dep->apply, 0, Qt::AlignVCenter);
    line->addWidget(dep->revert, 0, Qt::AlignVCenter);
    for (QPushButton* button : {dep->apply.data(), dep->revert.data()}) button->setFixedWidth(76);
    dep->paint();
}

// A label over a wrapped value: one of a row's three columns.
QLabel* add_row_column(QGridLayout* grid, int column, std::string_view label, const StatusLine& value,
                       std::string_view name, QWidget* parent) {
    auto* cell = new QVBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(text_label(qstring(label), {.px = 8, .bold = true, .color = config::COLOR_TEXT_FAINT}, parent));
    QLabel* shown = paragraph(qstring(value.text), {.px = 11, .bold = true, .color = value.color}, 200, parent);
    shown->setObjectName(qstring("bios:") + qstring(label).toLower() + ":" + qstring(name));
    add_paragraph(cell, shown);
    grid->addLayout(cell, 0, column, Qt::AlignTop);
    return shown;
}

const PillStyle BADGE_STYLE{.px = 8, .radius = 5};

// The parts of a recommendation row that show its reading: repainted in place when
// the states are read, so the rows are not built twice.
struct RowReadout {
    QPointer<QLabel> badge;
    QPointer<QLabel> current;

    void paint(const RecommendationReading& reading) const {
        if (!badge || !current) return;
        const RecommendationRowLook look = recommendation_row_look(reading);
        paint_pill(badge, look.badge, BADGE_STYLE);
        current->setText(qstring(look.current.text));
        set_label_color(current, look.current.color);
    }
};

QWidget* build_recommendation_row(PageHost& host, const BiosRecommendation& row, const RecommendationReading& reading,
                                  const std::shared_ptr<NxDepRow>& dep, RowReadout& readout, QWidget* parent) {
    auto* card = new shell::RoundedFrame(qcolor(config::COLOR_BG_PANEL), QColor(Qt::transparent), 10, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    const RecommendationRowLook look = recommendation_row_look(reading);

    auto* head = new QHBoxLayout;
    head->addWidget(text_label(qstring(row.name), {.px = 12, .bold = true}, card), 1, Qt::AlignVCenter);
    QLabel* badge = pill_label(BADGE_STYLE, card);
    badge->setObjectName(qstring("bios:badge:") + qstring(row.name));
    paint_pill(badge, look.badge, BADGE_STYLE);
    readout.badge = badge;
    head->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(head);
    add_paragraph(column, paragraph(qstring(row.desc), {.px = 10, .color = config::COLOR_TEXT_DIM}, 660, card));

    if (!row.warning.empty()) {
        auto* box = new shell::RoundedFrame(qcolor(config::COLOR_BG_CARD), qcolor(config::COLOR_DANGER), 8, card);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(12, 8, 12, 8);
        add_paragraph(inside, paragraph(qstring("\xE2\x9A\xA0  ") + qstring(row.warning),
                                        {.px = 10, .color = config::COLOR_DANGER}, 640, box));
        column->addWidget(box);
    }

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    for (int i = 0; i < 3; ++i) grid->setColumnStretch(i, 1);
    readout.current = add_row_column(grid, 0, "CURRENT", look.current, row.name, card);
    add_row_column(grid, 1, "RECOMMENDED", {row.recommended, std::string(config::COLOR_SUCCESS)}, row.name, card);
    add_row_column(grid, 2, "BIOS KEY", {row.bios_key, std::string(config::COLOR_TEXT)}, row.name, card);
    column->addLayout(grid);

    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    QLabel* status = paragraph({}, {.px = 9, .color = config::COLOR_TEXT_DIM}, 420, card);
    status->setObjectName(qstring("bios:row-status:") + qstring(row.name));
    show_status(status, {});
    line->addWidget(status, 1, Qt::AlignLeft | Qt::AlignVCenter);
    line->addStretch(1);
    if (row.action == firmware::BiosRowAction::nx_dep) {
        dep->status_line = status;
        add_what_changes(line, std::string(tweaks::NX_DEP_RECORD_KEY), card);
        add_nx_dep_buttons(host, row, dep, line, card);
    } else {
        QPushButton* change = outline_button("Change in BIOS", CHANGE_BUTTON, 11, config::COLOR_BG_CARD, {}, card);
        change->setObjectName(qstring("bios:change:") + qstring(row.name));
        QObject::connect(change, &QPushButton::clicked, change,
                         [&host, &row, button = QPointer<QPushButton>(change), line_label = QPointer<QLabel>(status)] {
                             confirm(host, change_in_bios_confirmation(row),
                                     [&host, button, line_label] { restart_from(host, button, line_label); });
                         });
        line->addWidget(change, 0, Qt::AlignVCenter);
    }
    column->addLayout(line);
    return card;
}

// The recommendation rows of one build of the page, drawn first with no states and
// repainted in place when the states are read.
class RecommendationList {
public:
    RecommendationList(PageHost& host, QWidget* rows, std::shared_ptr<NxDepRow> dep)
        : host_(host), rows_(rows), dep_(std::move(dep)) {}

    void show(const BiosStates& states) const {
        std::size_t index = 0;
        for (const auto& group : firmware::BIOS_RECOMMENDATIONS) {
            for (const BiosRecommendation& row : group.rows) {
                if (index < readouts_.size()) readouts_[index].paint(firmware::evaluate_recommendation(row, states));
                ++index;
            }
        }
    }

    void draw(const BiosStates& states) {
        if (!rows_) return;
        readouts_.clear();
        auto* column = static_cast<QVBoxLayout*>(rows_->layout());
        for (const auto& group : firmware::BIOS_RECOMMENDATIONS) {
            column->addSpacing(12);
            column->addWidget(text_label(qstring(group.title).toUpper(),
                                         {.px = 9, .bold = true, .color = config::COLOR_TEXT_FAINT}, rows_));
            column->addSpacing(5);
            for (std::size_t i = 0; i < group.rows.size(); ++i) {
                if (i > 0) column->addSpacing(6);
                const BiosRecommendation& row = group.rows[i];
                column->addWidget(build_recommendation_row(host_, row, firmware::evaluate_recommendation(row, states),
                                                           dep_, readouts_.emplace_back(), rows_));
            }
        }
    }

private:
    PageHost& host_;
    QPointer<QWidget> rows_;
    std::shared_ptr<NxDepRow> dep_;
    std::vector<RowReadout> readouts_;
};

QWidget* build_recommendations_card(PageHost& host, QWidget* parent) {
    Card card = page_card(config::COLOR_BORDER, parent);
    const std::string accent = host.accent();
    card.column->addWidget(
        text_label("RECOMMENDED BIOS SETTINGS", {.px = 11, .bold = true, .color = accent}, card.frame));
    add_paragraph(card.column, paragraph(qstring(RECOMMENDATIONS_INTRO), DIM_11, 680, card.frame));
    auto* rows = new QWidget(card.frame);
    auto* rows_column = new QVBoxLayout(rows);
    rows_column->setContentsMargins(0, 0, 0, 0);
    rows_column->setSpacing(0);
    card.column->addWidget(rows);

    // The DEP row shows what the record says until bcdedit has answered.
    auto dep = std::make_shared<NxDepRow>();
    dep->accent = accent;
    dep->state = store::is_marked_applied(std::string(tweaks::NX_DEP_RECORD_KEY)) ? TweakState::active
                                                                                   : TweakState::inactive;
    auto list = std::make_shared<RecommendationList>(host, rows, dep);
    list->draw({});

    const int reading = ++dep->reading;
    host.bg([] { return nx_dep_state(); },
            [dep, reading](std::optional<TweakState> state) {
                if (reading != dep->reading || !state) return;
                dep->state = *state;
                // A reset policy says so until an action says something else.
                if (*state == TweakState::reset_by_windows) dep->status = reset_by_windows_status();
                dep->paint();
            });
    host.bg([] { return firmware::detect_bios_states(); },
            [list](std::optional<BiosStates> states) { list->show(states.value_or(BiosStates{})); });
    return card.frame;
}

QWidget* build_safety_card(QWidget* parent) {
    Card card = page_card(config::COLOR_DANGER, parent);
    card.column->setSpacing(6);
    card.column->addWidget(
        text_label(qstring(SAFETY_TITLE), {.px = 13, .bold = true, .color = config::COLOR_DANGER}, card.frame));
    for (std::string_view line : SAFETY_LINES) {
        auto* bullet = new QHBoxLayout;
        bullet->setSpacing(8);
        bullet->addWidget(text_label("\xE2\x80\xA2", DIM_11, card.frame), 0, Qt::AlignTop);
        QLabel* words = paragraph(qstring(line), DIM_11, 760, card.frame);
        bullet->addWidget(words, 1, Qt::AlignLeft | Qt::AlignTop);
        card.column->addLayout(bullet);
    }
    return card.frame;
}

void render_bios_optimization(PageHost& host) {
    shell::PagePanel* page = host.panel();
    QVBoxLayout* column = page->column();
    if (!platform::is_windows()) {
        column->addWidget(
            text_label(qstring(BIOS_OFF_WINDOWS), {.px = 12, .color = config::COLOR_TEXT_DIM}, page->body()));
        return;
    }
    auto& state = host.state<BiosPageState>(std::string(BIOS_PAGE));
    auto view = std::make_shared<DetailsView>();
    auto* cards = new QVBoxLayout;
    cards->setSpacing(10);
    cards->addWidget(build_hardware_card(*view, page->body()));
    cards->addWidget(build_firmware_card(*view, page->body()));
    cards->addWidget(build_action_card(host, state, *view, page->body()));
    cards->addWidget(build_recommendations_card(host, page->body()));
    cards->addWidget(build_safety_card(page->body()));
    column->addLayout(cards);

    state.view = view;
    if (state.info) show_details(*view, bios_detail_texts(*state.info), true);
    if (state.scanning) show_scan_running(*view, true);
}

}  // namespace

void add_bios_page(shell::DashboardParts& parts) {
    shell::PageEntry& entry = parts.pages[std::string(BIOS_PAGE)];
    entry.render = render_bios_optimization;
    entry.make_state = [](PageHost&) -> std::unique_ptr<shell::PageState> { return std::make_unique<BiosPageState>(); };
}

}  // namespace quarvel::pages
