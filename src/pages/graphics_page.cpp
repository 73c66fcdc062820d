/*
 * Builds the Graphics page and runs its actions without blocking the window. A first visit starts
 * detection in the background, keeps the answer in GpuPageState and opens the page again, which
 * then builds its cards from that answer. Clicks put the slow work on a worker, and the callback
 * repaints the row. GpuContent holds the rows of one build and is shared by their handlers;
 * GpuPageState spans builds and holds the batch flag and the current batch buttons. A batch sets
 * that flag through start_batch and clears it through finish_batch, so two batches do not overlap.
 */
#include "pages/graphics_page.h"

#include <memory>
#include <vector>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "graphics/driver_tools.h"
#include "graphics/graphics_actions.h"
#include "pages/batch_restore.h"
#include "pages/graphics_model.h"
#include "pages/tweak_widgets.h"
#include "pages/what_changes.h"
#include "platform/platform.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "store/app_settings.h"
#include "tweaks/batch_restore_point.h"
#include "tweaks/record_keys.h"

namespace quarvel::pages {

using graphics::GpuInfo;
using shell::PageHost;
using shell::qcolor;
using shell::qstring;
using tweaks::TweakAction;

namespace {

// Shared by Apply, Revert and the guided rows' "Panel" button, so the buttons of different rows
// line up.
constexpr int APPLY_REVERT_WIDTH = 76;
const TextStyle ROW_TEXT{.px = 10, .color = config::COLOR_TEXT_DIM};
const TextStyle ROW_STATUS{.px = 9, .color = config::COLOR_TEXT_DIM};
const PillStyle BADGE{.px = 8, .radius = 5};

// Looked up anew on each use, so handlers need to hold only the host. The type must be the one
// add_graphics_page creates under the same key.
GpuPageState& page_state(PageHost& host) { return host.state<GpuPageState>(std::string(GPU_PAGE_KEY)); }

// ---------------------------------------------------------------- surfaces


// A card of the page: COLOR_BG_CARD, corner 12, 1 px border, margins 20 by 16.
QVBoxLayout* add_card(QVBoxLayout* column, QWidget* parent) {
    // Returns the layout inside the card, so what the caller adds lands within its border. Widgets
    // may be created with the page body as parent: Qt moves them to the card once their layout
    // joins this one.
    auto* card = card_frame(12, config::COLOR_BORDER, parent);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(20, 16, 20, 16);
    inside->setSpacing(8);
    column->addWidget(card);
    return inside;
}

// Plain pointers for use while a row is being built; Qt's parent chain owns the widgets. Whatever
// outlives the build keeps a QPointer instead.
struct RowFrame {
    QWidget* card;
    QVBoxLayout* text;
    QHBoxLayout* heading;
    QHBoxLayout* controls;
};

// A row inside a card: COLOR_BG_PANEL, corner 10, text on the left, buttons right.
RowFrame add_row(QVBoxLayout* rows, const std::string& title, const PillLook& badge, QWidget* parent) {
    auto* card = new shell::RoundedFrame(qcolor(config::COLOR_BG_PANEL), Qt::transparent, 10, parent);
    const RowColumns columns = split_row(card);
    QVBoxLayout* text = columns.text;
    QHBoxLayout* controls = columns.controls;

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(text_label(qstring(title), {.px = 12, .bold = true}, card), 0, Qt::AlignVCenter);
    QLabel* pill = pill_label(BADGE, card);
    paint_pill(pill, badge, BADGE);
    heading->addWidget(pill, 0, Qt::AlignVCenter);
    // Takes up the spare width, so the title and its badge stay together on the left.
    heading->addStretch(1);
    text->addLayout(heading);
    rows->addWidget(card);
    return {card, text, heading, controls};
}

// A wrapped line that holds the height its text needs at the width it was given.
// Rows sit inside cards, and a layout asks a card nested in the page for its height
// at one width and lays it out at another, so a line that wraps anew would be cut
// short; a minimum height is honoured at every level.
class WrappedLine : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Works out the height after each change of width, because only then is the width the layout
    // settled on known.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const int needed = heightForWidth(width());
        // heightForWidth gives -1 when the height does not depend on the width, hence the test for
        // above zero. Setting a minimum starts another layout pass, which can resize the label
        // again; skipping an unchanged value lets that come to rest.
        if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
    }
};

// At most `width` wide and on the left, wrapped within what its place leaves.
QLabel* add_wrapped(QVBoxLayout* column, const std::string& text, const TextStyle& style, int width, QWidget* parent) {
    auto* label = new WrappedLine(qstring(text), parent);
    label->setFont(shell::theme_font(style.px, style.bold));
    // QLabel otherwise guesses whether a text is rich text; a message with angle brackets must
    // show as it was written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMaximumWidth(width);
    set_label_color(label, style.color);
    column->addWidget(label);
    return label;
}

// ---------------------------------------------------------------- Apply/Revert rows

struct ToggleRowWidgets {
    // QPointers, because an action can come back after the page and its widgets are gone; Qt then
    // sets them to null.
    QPointer<QPushButton> apply;
    QPointer<QPushButton> revert;
    QPointer<QLabel> status;

    // The three sit in one card and are destroyed with it, so paint and hold do nothing once one
    // of them is missing.
    bool alive() const { return apply && revert && status; }
    // Also what follows hold: when the action comes back, the row is drawn for the state it ended
    // in.
    void paint(const GpuRowLook& look) const {
        if (!alive()) return;
        paint_flat_button(apply, look.apply, APPLY_REVERT_BUTTON);
        paint_flat_button(revert, look.revert, APPLY_REVERT_BUTTON);
        show_status(status, look.status);
    }
    // Both buttons off while an action runs, the status saying what runs.
    void hold(std::string_view running) const {
        if (!alive()) return;
        apply->setEnabled(false);
        revert->setEnabled(false);
        // An empty text leaves the line blank, as the power row does while it runs.
        show_status(status, {std::string(running), std::string(config::COLOR_TEXT_DIM)});
    }
};

// Adds the status under the row's text and both buttons on the right, but connects no clicks and
// paints no state; the row builder does both once it has the widgets. `name` goes into the object
// names, such as "apply:power_mode", so it should be unique on the page.
ToggleRowWidgets add_toggle_controls(const RowFrame& frame, const std::string& name, int status_width) {
    ToggleRowWidgets widgets;
    widgets.status = add_wrapped(frame.text, "", ROW_STATUS, status_width, frame.card);
    widgets.apply = flat_button("Apply", APPLY_REVERT_BUTTON, {}, frame.card);
    widgets.revert = flat_button("Revert", APPLY_REVERT_BUTTON, {}, frame.card);
    for (QPushButton* button : {widgets.apply.data(), widgets.revert.data()}) {
        button->setFixedWidth(APPLY_REVERT_WIDTH);
        frame.controls->addWidget(button, 0, Qt::AlignVCenter);
    }
    widgets.apply->setObjectName(qstring("apply:" + name));
    widgets.revert->setObjectName(qstring("revert:" + name));
    widgets.status->setObjectName(qstring("status:" + name));
    return widgets;
}

// What the content's handlers share: the rows Apply All drives and the page facts.
struct GpuContent {
    // Held through a shared_ptr by the handlers and running callbacks, so it can outlive the page
    // that made it; its widget pointers are then null while the plain fields stay valid.
    std::string vendor;
    std::string accent;
    ToggleRowWidgets power;
    bool power_running = false;  // its first live check must not redraw it under an action
    // Key and widgets in the order of GPU_NVIDIA_PROFILE_ROWS, which Apply All relies on to find a
    // row by index. Stays empty for AMD.
    std::vector<std::pair<std::string, ToggleRowWidgets>> profile;
    // Set for NVIDIA only; the AMD card has no Apply All.
    QPointer<shell::GradientButton> apply_all;
    QPointer<QLabel> making_restore_point;  // beside Apply All while it makes its point
    QPointer<QPushButton> revert_all;
};
using Content = std::shared_ptr<GpuContent>;

// Carries the result and the state read afterwards back to the window in one piece, so a repaint
// never pairs a message with an older state.
struct PowerOutcome {
    platform::Result result;
    TweakState shown = TweakState::inactive;
};

// Any thread: one side of the power mode, then its state read again.
PowerOutcome run_power_row(const std::string& vendor, TweakAction action, const LogAction& log) {
    // The state is read after the change has returned, and also when it failed, so the row shows
    // what is in force and not what was asked for.
    PowerOutcome outcome{graphics::run_power_mode(vendor, action, log)};
    outcome.shown = graphics::power_mode_state(vendor);
    return outcome;
}

// Shown for both vendors. The row is painted twice while it is built or soon after: from the
// record at once, then from the live check.
void build_power_row(PageHost& host, const Content& content, QVBoxLayout* rows, QWidget* parent) {
    const PillLook badge{"AUTO", content->accent, std::string(config::COLOR_ACCENT_DIM)};
    RowFrame frame = add_row(rows, std::string(POWER_ROW_TITLE), badge, parent);
    add_what_changes(frame.heading, tweaks::gpu_power_mode_record_key(content->vendor), frame.card);
    add_wrapped(frame.text, std::string(POWER_ROW_DESCRIPTION), ROW_TEXT, 560, frame.card);
    content->power = add_toggle_controls(frame, "power_mode", 560);

    // The live check runs detection, which can take seconds: the row starts from the
    // record and the check corrects it when it is back.
    const std::string vendor = content->vendor;
    // The record knows only applied or not, so "Reset by Windows" can first appear with the live
    // check.
    content->power.paint(gpu_row_look(store::is_marked_applied(tweaks::gpu_power_mode_record_key(vendor)),
                                      content->accent));
    host.bg([vendor] { return graphics::power_mode_state(vendor); },
            [content](std::optional<TweakState> shown) {
                // An empty answer keeps what the record painted. If the user clicked Apply while
                // the check was still running, power_running is set and the answer is dropped, so
                // it cannot wipe out the held row.
                if (shown && !content->power_running) content->power.paint(gpu_row_look(*shown, content->accent));
            });

    auto act = [&host, content](TweakAction action) {
        // Set before the worker starts and cleared in its callback, just before the repaint, so
        // the flag covers the whole time the row is held.
        content->power_running = true;
        content->power.hold("");
        // The vendor and the log function are taken here, before the work starts, so the worker
        // touches neither the host nor the shared content.
        host.bg([vendor = content->vendor, action, log = log_to(host)] { return run_power_row(vendor, action, log); },
                [content](std::optional<PowerOutcome> outcome) {
                    content->power_running = false;
                    // No outcome is turned into a failure whose state is the default, inactive:
                    // the row then has the buttons of an unapplied setting and the message in the
                    // danger colour.
                    const PowerOutcome done = outcome.value_or(PowerOutcome{{false, "The power mode change failed."}});
                    content->power.paint(gpu_row_look(power_row_after(done.shown, done.result),
                                                      content->accent));
                });
    };
    // The card is the context object, so Qt drops the connection when the card is destroyed.
    QObject::connect(content->power.apply, &QPushButton::clicked, frame.card, [act] { act(TweakAction::apply); });
    QObject::connect(content->power.revert, &QPushButton::clicked, frame.card, [act] { act(TweakAction::revert); });
}

void paint_profile_row(const Content& content, const ToggleRowWidgets& row, TweakAction action,
                       const std::string& key, const graphics::NvapiCallResult& result) {
    // The record is read here, after the action has come back, because on failure it decides what
    // the row shows. A single row's buttons and Apply All both end here.
    const GpuRowAfter after = profile_row_after(action, result, graphics::profile_setting_recorded(key));
    row.paint(gpu_row_look(after, content->accent));
}

void build_nvidia_profile_row(PageHost& host, const Content& content, const ProfileRowText& row_text, QVBoxLayout* rows,
                              QWidget* parent) {
    // The table row brings only a key and a description; the title and the key for the record come
    // from the driver setting it names.
    const graphics::DrsSetting& setting = graphics::drs_setting(row_text.key);
    const PillLook badge{"EXPERIMENTAL", std::string(config::COLOR_WARNING), std::string(config::COLOR_BG_CARD)};
    RowFrame frame = add_row(rows, setting.label, badge, parent);
    add_what_changes(frame.heading, tweaks::gpu_setting_record_key(setting.key), frame.card);
    add_wrapped(frame.text, row_text.description, ROW_TEXT, 480, frame.card);
    const ToggleRowWidgets row = add_toggle_controls(frame, row_text.key, 480);
    // Only the record: the driver is not asked while the page is built.
    row.paint(gpu_row_look(graphics::profile_setting_recorded(row_text.key), content->accent));
    // The copy points at the same widgets, so Apply All and the row's own buttons drive one and
    // the same row.
    content->profile.emplace_back(row_text.key, row);

    // Captures the row and key by value: the handler runs long after this function has returned,
    // and the callback later still.
    auto act = [&host, content, row, key = row_text.key](TweakAction action) {
        row.hold(TALKING_TO_DRIVER);
        host.bg([key, action, log = log_to(host)] { return graphics::run_profile_setting(key, action, log); },
                [content, row, key, action](std::optional<graphics::NvapiCallResult> result) {
                    // Without a result the row falls back on its record and shows "The driver call
                    // failed." as its status.
                    paint_profile_row(content, row, action, key,
                                      result.value_or(graphics::NvapiCallResult{false, "The driver call failed."}));
                });
    };
    QObject::connect(row.apply, &QPushButton::clicked, frame.card, [act] { act(TweakAction::apply); });
    QObject::connect(row.revert, &QPushButton::clicked, frame.card, [act] { act(TweakAction::revert); });
}

// A guided row: the vendor's own application does the change.
void build_manual_gpu_row(PageHost& host, const std::string& vendor, const GuidedRowText& row_text, QVBoxLayout* rows,
                          QWidget* parent) {
    // The row has no Apply or Revert and reads no record: Quarvel opens the other application but
    // does not learn what is changed there. The status tells only whether the opening worked.
    const PillLook badge{"MANUAL", std::string(config::COLOR_TEXT_FAINT), std::string(config::COLOR_BG_CARD)};
    RowFrame frame = add_row(rows, row_text.title, badge, parent);
    add_wrapped(frame.text, row_text.description, ROW_TEXT, 520, frame.card);
    QPointer<QLabel> status = add_wrapped(frame.text, "", ROW_STATUS, 520, frame.card);
    show_status(status, {});
    auto* panel = outline_button(
        "Panel", {APPLY_REVERT_WIDTH, 28}, 12, config::COLOR_BG_CARD,
        [&host, vendor, status] {
            host.bg(
                [vendor, log = log_to(host)] {
                    // Whatever is not "NVIDIA" opens AMD Software; this is reached for supported
                    // vendors only.
                    const platform::Result opened =
                        vendor == "NVIDIA" ? graphics::open_nvidia_control_panel() : graphics::open_amd_software();
                    log(opened.message, opened.ok);
                    return opened;
                },
                [status](std::optional<platform::Result> opened) {
                    const platform::Result shown = opened.value_or(platform::Result{false, "Could not open it."});
                    // The page may have been left while the application was starting, and the
                    // label gone with it.
                    if (status) {
                        show_status(status, {shown.message, std::string(shown.ok ? config::COLOR_SUCCESS
                                                                                  : config::COLOR_DANGER)});
                    }
                });
        },
        frame.card);
    panel->setObjectName(qstring("panel:" + row_text.title));
    frame.controls->addWidget(panel, 0, Qt::AlignVCenter);
}

// ---------------------------------------------------------------- the batches

void finish_batch(PageHost& host) {
    // Works on the buttons in the page state, not on those the batch was started from: if the page
    // was rebuilt meanwhile, the new buttons are the ones to release. Also ends the restore point
    // phase, where the label has not changed and setting it again does no harm.
    GpuPageState& state = page_state(host);
    state.batch_running = false;
    if (state.apply_all) {
        state.apply_all->set_text(qstring(APPLY_ALL_LABEL));
        state.apply_all->setEnabled(true);
    }
    if (state.revert_all) state.revert_all->setEnabled(true);
}

// Turns off both buttons, since Apply All and Revert All write the same settings and must not run
// against each other.
void start_batch(PageHost& host) {
    GpuPageState& state = page_state(host);
    state.batch_running = true;
    if (state.apply_all) state.apply_all->setEnabled(false);
    if (state.revert_all) state.revert_all->setEnabled(false);
}

// Holds the rows at once, then lets the worker report after each step, so rows are released one by
// one. The batch is marked as running again here because the restore point phase has already
// cleared its own mark.
void run_apply_all_gpu_settings(PageHost& host, const Content& content) {
    start_batch(host);
    // Keeps a live check that is still under way from redrawing the power row in the middle of the
    // batch.
    content->power_running = true;
    content->power.hold("");
    for (const auto& [key, row] : content->profile) row.hold(TALKING_TO_DRIVER);
    if (content->apply_all) content->apply_all->set_text(qstring(apply_all_progress(0)));

    // Copied from the same table, in the same order, that filled content->profile, so index i
    // means the same setting in both.
    std::vector<std::string> keys;
    for (const auto& row_text : GPU_NVIDIA_PROFILE_ROWS) keys.push_back(row_text.key);
    // One worker thread, one step after another. Each step marks or clears its own
    // record, so leaving the page loses nothing; the rows follow while it is shown.
    host.bg_dashboard(
        [content, keys, back = host.ui_after(), log = log_to(host)] {
            // The vendor is fixed because only the NVIDIA card has the button that leads here.
            const PowerOutcome power = run_power_row("NVIDIA", TweakAction::apply, log);
            // Qt widgets may be touched only on the window's thread, so the worker hands each
            // repaint over through `back`.
            back([content, power] {
                content->power_running = false;
                content->power.paint(gpu_row_look(power_row_after(power.shown, power.result), content->accent));
                if (content->apply_all) content->apply_all->set_text(qstring(apply_all_progress(1)));
            });
            for (std::size_t i = 0; i < keys.size(); ++i) {
                // The result does not stop the loop: a setting that fails shows its message in its
                // own row and the next one is still tried.
                const auto result = graphics::run_profile_setting(keys[i], TweakAction::apply, log);
                back([content, i, key = keys[i], result] {
                    paint_profile_row(content, content->profile.at(i).second, TweakAction::apply, key, result);
                    // The power mode was step 1, so the first profile row (i = 0) reports 2 and
                    // the eighth (i = 7) reports 9, the full count.
                    if (content->apply_all) content->apply_all->set_text(qstring(apply_all_progress(int(i) + 2)));
                });
            }
        },
        [&host](std::optional<bool>) { finish_batch(host); });
}

// Holds no rows and shows no progress, unlike Apply All; the page is built again at the end and
// the rows get their states from that.
void run_revert_all_gpu_settings(PageHost& host, const std::string& vendor) {
    start_batch(host);
    host.bg_dashboard(
        [vendor, log = log_to(host)] {
            graphics::run_power_mode(vendor, TweakAction::revert, log);
            // Profile settings exist for NVIDIA only, so for AMD the batch ends with the power
            // mode.
            if (vendor != "NVIDIA") return;
            for (const auto& row_text : GPU_NVIDIA_PROFILE_ROWS) {
                graphics::run_profile_setting(row_text.key, TweakAction::revert, log);
            }
        },
        [&host](std::optional<bool>) {
            // The flag is cleared before the page is opened again, as the new buttons read it to
            // decide whether they start enabled. A user who has gone to another page is not pulled
            // back.
            finish_batch(host);
            // Rebuilt from the kept card, every state read afresh.
            if (host.active_key() == GPU_PAGE_KEY) host.open_feature(std::string(GPU_PAGE_KEY));
        });
}

// ---------------------------------------------------------------- the cards

void build_info_card(QVBoxLayout* column, const GpuInfo& info, QWidget* parent) {
    QVBoxLayout* card = add_card(column, parent);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    // Equal stretch shares the spare width evenly between the two columns.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const std::vector<InfoCell> cells = gpu_info_cells(info);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        cell->addWidget(text_label(qstring(cells[i].label), {.px = 9, .bold = true, .color = config::COLOR_TEXT_DIM},
                                   parent));
        QLabel* value = text_label(qstring(cells[i].value), {.px = 13, .bold = true, .color = cells[i].color}, parent);
        value->setObjectName(qstring("info:" + cells[i].label));
        cell->addWidget(value);
        // Fills row by row, two cells each: GPU and VRAM on top (0,0 and 0,1), CURRENT DRIVER and
        // STATUS below (1,0 and 1,1).
        grid->addLayout(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    card->addLayout(grid);
}

void build_driver_card(PageHost& host, QVBoxLayout* column, const std::string& vendor, QWidget* parent) {
    // Looked for on each build, so an installer dropped into the folder is noticed the next time
    // the page is built. The button keeps this answer, so the click does what its label says.
    const auto installer = graphics::find_local_driver_installer(vendor);
    const DriverCardTexts texts = driver_card_texts(vendor, installer);
    const std::string accent = host.accent();
    QVBoxLayout* card = add_card(column, parent);
    card->addWidget(text_label(qstring(texts.heading), {.px = 11, .bold = true, .color = accent}, parent));
    add_wrapped(card, texts.description, {.px = 11, .color = config::COLOR_TEXT_DIM}, 680, parent);

    auto* line = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    // A long installer name wraps at its hyphens rather than widening the page.
    left->addWidget(text_label(qstring(texts.driver_line), {.px = 11, .bold = true, .wrap = true}, parent));
    // A QPointer, as the click's callback writes the outcome here and may arrive after the page is
    // gone.
    QPointer<QLabel> sub = text_label(qstring(texts.sub_line), {.px = 9, .color = config::COLOR_TEXT_DIM, .wrap = true},
                                      parent);
    sub->setObjectName("driver:status");
    left->addWidget(sub);
    line->addLayout(left, 1);
    auto* button = new shell::GradientButton(qstring(texts.button), {.width = 150, .height = 36, .corner_radius = 8},
                                             parent);
    button->setObjectName("driver:button");
    line->addWidget(button, 0, Qt::AlignVCenter);
    card->addLayout(line);

    button->set_command([&host, vendor, installer, sub] {
        host.bg(
            [vendor, installer, log = log_to(host)] {
                // Without a local installer the click opens the download page, and that result
                // goes to the line under the driver name but not to the log from here.
                if (!installer) return graphics::open_driver_download_page(vendor);
                const platform::Result started = graphics::run_driver_installer(*installer);
                log(vendor + " driver install: " + started.message, started.ok);
                return started;
            },
            [sub](std::optional<platform::Result> result) {
                // An empty result means the work brought nothing back, and is shown as a failure.
                const platform::Result shown = result.value_or(platform::Result{false, "It did not start."});
                if (sub) show_status(sub, {shown.message, std::string(shown.ok ? config::COLOR_SUCCESS : config::COLOR_DANGER)});
            });
    });
}

void build_optimisations_card(PageHost& host, QVBoxLayout* column, const Content& content, QWidget* parent) {
    const std::string& vendor = content->vendor;
    const OptimisationTexts texts = optimisation_texts(vendor);
    QVBoxLayout* card = add_card(column, parent);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(text_label(qstring(texts.heading), {.px = 11, .bold = true, .color = content->accent}, parent),
                       1, Qt::AlignVCenter);
    card->addLayout(heading);
    add_wrapped(card, texts.description, {.px = 11, .color = config::COLOR_TEXT_DIM}, 680, parent);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    card->addLayout(rows);
    // First for both vendors; what follows depends on the vendor.
    build_power_row(host, content, rows, parent);
    if (vendor == "NVIDIA") {
        for (const auto& row_text : GPU_NVIDIA_PROFILE_ROWS) build_nvidia_profile_row(host, content, row_text, rows, parent);
        // The driver's messages send the user to "Panel" when a setting will not
        // take: the NVIDIA card has one too.
        build_manual_gpu_row(host, vendor,
                             {"NVIDIA Control Panel", "Check or change any of the settings above in NVIDIA's own app."},
                             rows, parent);
        for (const auto& row_text : GPU_NVIDIA_MANUAL_ROWS) build_manual_gpu_row(host, vendor, row_text, rows, parent);

        auto* making = text_label(qstring(tweaks::MAKING_RESTORE_POINT), {.px = 11, .color = config::COLOR_TEXT_DIM},
                                  parent);
        making->setObjectName("gpu:batch_status");
        // Hidden until the restore point is being made; show_making switches it on and off.
        making->hide();
        heading->addWidget(making, 0, Qt::AlignVCenter);
        content->making_restore_point = making;
        auto* apply_all = new shell::GradientButton(qstring(APPLY_ALL_LABEL), {.width = 110, .height = 28}, parent);
        apply_all->setObjectName("gpu:apply_all");
        // If the page is opened while a batch runs, the new button starts disabled, and
        // finish_batch reaches it through the page state to enable it.
        apply_all->setEnabled(!page_state(host).batch_running);
        apply_all->set_command([&host, content] {
            const GpuConfirmation ask = apply_all_confirmation();
            host.confirm_modal(qstring(ask.title), qstring(ask.message), [&host, content, name = ask.title] {
                // Asked again after the dialog, because a batch can have started between the click
                // and the answer.
                if (page_state(host).batch_running) return;
                run_after_restore_point(host, {.name = name,
                                               .show_making =
                                                   [&host, content](bool making) {
                                                       if (content->making_restore_point) {
                                                           content->making_restore_point->setVisible(making);
                                                       }
                                                       if (making) {
                                                           // The restore point counts as part of the batch, so
                                                           // Revert All is off while it is being made.
                                                           start_batch(host);
                                                       } else {
                                                           finish_batch(host);
                                                       }
                                                   },
                                               .run =
                                                   [&host, content] {
                                                       // show_making(false) has to come before this: with
                                                       // the flag still set the settings would not be
                                                       // applied.
                                                       if (!page_state(host).batch_running) {
                                                           run_apply_all_gpu_settings(host, content);
                                                       }
                                                   }});
            });
        });
        heading->addWidget(apply_all, 0, Qt::AlignVCenter);
        // Kept in two places: the content's pointer shows this build's progress, the page state's
        // pointer is what start_batch and finish_batch switch, even after a rebuild.
        content->apply_all = apply_all;
        page_state(host).apply_all = apply_all;
    } else {
        // AMD gets guided rows instead, with nothing for an Apply All to drive, so no batch button
        // is made.
        for (const auto& row_text : GPU_AMD_GUIDED_ROWS) build_manual_gpu_row(host, vendor, row_text, rows, parent);
    }
}

// Built for both vendors, and last, since its text speaks of "every setting above".
void build_reset_card(PageHost& host, QVBoxLayout* column, const Content& content, QWidget* parent) {
    QVBoxLayout* card = add_card(column, parent);
    auto* line = new QHBoxLayout;
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addWidget(text_label(qstring(RESET_TITLE), {.px = 12, .bold = true}, parent));
    add_wrapped(text, std::string(RESET_DESCRIPTION), {.px = 10, .color = config::COLOR_TEXT_DIM}, 560, parent);
    line->addLayout(text, 1);
    auto* revert_all = outline_button(
        "Revert All", {120, 36}, 12, config::COLOR_BG_PANEL,
        [&host, vendor = content->vendor] {
            // The handler keeps only the vendor, not the rows, because a revert redraws by
            // building the page again.
            const GpuConfirmation ask = revert_all_confirmation();
            host.confirm_modal(qstring(ask.title), qstring(ask.message), [&host, vendor] {
                if (!page_state(host).batch_running) run_revert_all_gpu_settings(host, vendor);
            });
        },
        parent);
    revert_all->setObjectName("gpu:revert_all");
    // Starts disabled during a running batch for the same reason as Apply All.
    revert_all->setEnabled(!page_state(host).batch_running);
    line->addWidget(revert_all, 0, Qt::AlignVCenter);
    card->addLayout(line);
    content->revert_all = revert_all;
    page_state(host).revert_all = revert_all;
}

void render_gpu_content(PageHost& host, shell::PagePanel* page, const GpuInfo& info) {
    QVBoxLayout* column = page->column();
    column->setSpacing(14);
    QWidget* body = page->body();
    build_info_card(column, info, body);
    // An unsupported card gets the info card and one line of text; no content is made, so there is
    // nothing to apply or reset.
    if (!gpu_vendor_supported(info.vendor)) {
        column->addWidget(text_label(qstring(GPU_UNSUPPORTED), {.px = 12, .color = config::COLOR_TEXT_DIM}, body));
        return;
    }
    // A new one for each build: callbacks from an earlier build keep their own and cannot paint
    // into this one.
    auto content = std::make_shared<GpuContent>();
    content->vendor = info.vendor;
    content->accent = host.accent();
    build_driver_card(host, column, info.vendor, body);
    build_optimisations_card(host, column, content, body);
    build_reset_card(host, column, content, body);
}

void start_gpu_scan(PageHost& host) {
    GpuPageState& state = page_state(host);
    // One detection at a time. Coming back to the page while it runs starts no second one; the
    // first opens the page when it is done.
    if (state.scanning) return;
    state.scanning = true;
    // Bound to the dashboard: the flag always clears, even when the page is gone.
    host.bg_dashboard([] { return graphics::detect_gpu_info(); },
                      [&host](std::optional<GpuInfo> detected) {
                          GpuPageState& done = page_state(host);
                          done.scanning = false;
                          // The user moved on: the next visit detects again.
                          if (host.active_key() != GPU_PAGE_KEY) return;
                          // A failed detection is stored as an empty GpuInfo, not left unset.
                          // Otherwise the page opened on the next line would find nothing and
                          // start detecting again, without end.
                          done.info = detected.value_or(GpuInfo{});
                          host.open_feature(std::string(GPU_PAGE_KEY));
                          const GpuHeading heading = gpu_heading(*done.info);
                          host.set_heading(qstring(heading.title), qstring(heading.subtitle));
                      });
}

}  // namespace

// Takes one of three ways: a notice outside Windows, the cards when a detection is already kept,
// or a waiting line and a new detection that will lead back here with its answer.
void render_gpu_tweaks(PageHost& host) {
    shell::PagePanel* page = host.panel();
    if (!platform::is_windows()) {
        page->column()->addWidget(
            text_label(qstring(GPU_WINDOWS_ONLY), {.px = 12, .color = config::COLOR_TEXT_DIM}, page->body()));
        return;
    }
    // Checked before scanning, so later visits are built at once from the kept card.
    if (const auto& info = page_state(host).info) {
        render_gpu_content(host, page, *info);
        return;
    }
    QLabel* detecting = text_label(qstring(GPU_DETECTING), {.px = 12, .color = config::COLOR_TEXT_DIM}, page->body());
    detecting->setObjectName("gpu:detecting");
    detecting->setAlignment(Qt::AlignCenter);
    detecting->setContentsMargins(0, 40, 0, 40);
    page->column()->addWidget(detecting);
    start_gpu_scan(host);
}

void add_graphics_page(shell::DashboardParts& parts) {
    auto& entry = parts.pages[std::string(GPU_PAGE_KEY)];
    // Render runs again for each opening of the page, while the state made below carries the
    // detected card and the batch flag from one build to the next.
    entry.render = render_gpu_tweaks;
    entry.make_state = [](PageHost&) -> std::unique_ptr<shell::PageState> { return std::make_unique<GpuPageState>(); };
}

}  // namespace quarvel::pages
