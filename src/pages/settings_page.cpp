#include "pages/settings_page.h"

#include <any>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/startup.h"
#include "apps/startup_programs.h"
#include "pages/admin_restart.h"
#include "pages/settings_model.h"
#include "pages/tweak_widgets.h"
#include "platform/platform.h"
#include "shell/color.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "shell/toggle_switch.h"
#include "shell/work_pool.h"
#include "store/app_integration.h"
#include "store/app_settings.h"
#include "tweaks/revert_all.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qstring;
using shell::ToggleSwitch;

namespace {

constexpr const char* STARTUP_CACHE_KEY = "startup_enabled";
constexpr int LINE_WRAP = 560;
constexpr int DANGER_TEXT_WRAP = 520;

// What outlives one build of the page: a revert-all run takes minutes and a
// removal some seconds, and the user may leave and come back meanwhile.
struct SettingsState : shell::PageState {
    bool reverting = false;
    std::size_t reverted = 0;
    std::size_t total = 0;
    std::optional<std::vector<tweaks::RevertEntry>> report;
    std::optional<std::size_t> left_by_worker;  // keys still recorded after the elevated worker
    bool revert_stopped = false;                // the run threw; its text is in the activity log
    bool uninstalling = false;
    // Repaints the revert row of the page on view from the state; empty while none is.
    std::function<void()> show_revert;
};

const TextStyle DIM_10{.px = 10, .color = config::COLOR_TEXT_DIM};

QLabel* wrapped_line(std::string_view text, const TextStyle& style, int wrap, QWidget* parent) {
    auto* label = text_label(qstring(text), {.px = style.px, .bold = style.bold, .color = style.color, .wrap = true},
                             parent);
    label->setMaximumWidth(wrap);
    return label;
}

void add_section(QVBoxLayout* column, std::string_view title, int above, QWidget* parent) {
    column->addSpacing(above);
    column->addWidget(text_label(qstring(title), {.px = 12, .bold = true}, parent), 0, Qt::AlignLeft);
    column->addSpacing(10);
}

// A card of the startup and preference kind: the title with its lines under it on
// the left, the control on the right.
struct OptionCard {
    QWidget* frame;
    QVBoxLayout* text;
    QHBoxLayout* controls;
};

OptionCard option_card(std::string_view title, QWidget* parent) {
    auto* frame = card_frame(10, "transparent", parent);
    const RowColumns row = split_row(frame);
    frame->layout()->setContentsMargins(16, 14, 16, 14);
    row.text->addWidget(text_label(qstring(title), {.px = 12, .bold = true}, frame));
    return {frame, row.text, row.controls};
}

// ---------------------------------------------------------------- startup

void switch_startup(PageHost& host, ToggleSwitch* toggle, QLabel* status, bool enable) {
    const QPointer<ToggleSwitch> view = toggle;
    const QPointer<QLabel> line = status;
    toggle->setEnabled(false);
    show_status(status, {std::string(WORKING_TEXT)});
    // schtasks takes seconds; the answer still lands in the cache when the page is gone.
    host.bg_dashboard([enable] { return store::set_launch_at_startup(enable); },
                      [&host, view, line, enable](std::optional<platform::Result> result) {
                          const bool ok = result && result->ok;
                          if (ok) host.cache()[STARTUP_CACHE_KEY] = enable;
                          if (line && result) show_status(line, startup_status(*result));
                          if (!view) return;
                          if (!ok) view->setChecked(!enable);
                          view->setEnabled(true);
                      });
}

QWidget* build_startup_card(PageHost& host, QWidget* parent) {
    const OptionCard card = option_card(STARTUP_TITLE, parent);
    auto* status = wrapped_line("", DIM_10, LINE_WRAP, card.frame);
    status->setObjectName("startupStatus");
    card.text->addWidget(status);
    if (!platform::is_windows()) {
        card.controls->addWidget(text_label(qstring(STARTUP_OFF_WINDOWS), DIM_10, card.frame), 0, Qt::AlignVCenter);
        return card.frame;
    }
    auto* toggle = new ToggleSwitch(card.frame);
    toggle->setObjectName("startupSwitch");
    toggle->setFixedWidth(40);
    toggle->set_on_color(host.accent());
    card.controls->addWidget(toggle, 0, Qt::AlignVCenter);
    const auto cached = host.cache().find(STARTUP_CACHE_KEY);
    if (const bool* known = cached != host.cache().end() ? std::any_cast<bool>(&cached->second) : nullptr) {
        toggle->setChecked(*known);
    } else {
        // Off until the reading is in; a flip before it could not know what it changes.
        toggle->setEnabled(false);
        const QPointer<ToggleSwitch> view = toggle;
        host.bg_dashboard([] { return store::is_launch_at_startup_enabled(); },
                          [&host, view](std::optional<bool> enabled) {
                              if (enabled) host.cache()[STARTUP_CACHE_KEY] = *enabled;
                              if (!view) return;
                              if (enabled) view->setChecked(*enabled);
                              view->setEnabled(true);
                          });
    }
    QObject::connect(toggle, &ToggleSwitch::clicked, toggle,
                     [&host, toggle, status](bool enable) { switch_startup(host, toggle, status, enable); });
    return card.frame;
}

// ---------------------------------------------------------------- preferences

QWidget* build_preference_card(PageHost& host, const PreferenceSwitch& row, QWidget* parent) {
    const OptionCard card = option_card(row.title, parent);
    const bool on = host.prefs().get(row.pref);
    auto* explanation = wrapped_line(preference_explanation(row, on), DIM_10, LINE_WRAP, card.frame);
    explanation->setObjectName(qstring(std::string(row.name) + "Explanation"));
    card.text->addWidget(explanation);
    auto* toggle = new ToggleSwitch(card.frame);
    toggle->setObjectName(qstring(row.name));
    toggle->setFixedWidth(40);
    toggle->set_on_color(host.accent());
    toggle->setChecked(on);
    card.controls->addWidget(toggle, 0, Qt::AlignVCenter);
    // Saved at once either way: switched off, the save keeps only the flag and the
    // always-kept preferences.
    QObject::connect(toggle, &ToggleSwitch::clicked, explanation, [&host, &row, explanation](bool value) {
        host.remember(row.pref, value);
        explanation->setText(qstring(preference_explanation(row, value)));
    });
    return card.frame;
}

// ---------------------------------------------------------------- administrator

QWidget* build_admin_card(PageHost& host, QWidget* parent) {
    const OptionCard card = option_card(RESTART_ADMIN_TITLE, parent);
    card.text->addWidget(wrapped_line(RESTART_ADMIN_TEXT, DIM_10, LINE_WRAP, card.frame));
    auto* status = wrapped_line("", DIM_10, LINE_WRAP, card.frame);
    status->setObjectName("restartAdminStatus");
    status->hide();
    card.text->addWidget(status);
    auto* restart = new shell::GradientOutlineButton(
        qstring(RESTART_ADMIN_TITLE), {.width = 140, .height = 32, .font = shell::theme_font(11, true)}, {},
        card.frame);
    restart->setObjectName("restartAdmin");
    if (platform::is_windows() && app::is_running_elevated()) {
        restart->setEnabled(false);
        show_status(status, {std::string(RUNNING_AS_ADMIN)});
    }
    restart->set_command([&host, status] { restart_as_admin_from(host, status); });
    card.controls->addWidget(restart, 0, Qt::AlignVCenter);
    return card.frame;
}

// ---------------------------------------------------------------- danger zone

// The danger zone's card: a thin danger gradient along its top and the inside's column.
struct DangerCard {
    QWidget* frame;
    QVBoxLayout* column;
};

DangerCard danger_card(QWidget* parent) {
    const std::string border = shell::mix_hex(config::COLOR_DANGER, config::COLOR_BG_CARD, 0.65);
    auto* frame = card_frame(14, border, parent);
    auto* outer = strip_topped_column(frame, config::DANGER_STOPS, 1);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(0);
    outer->addLayout(column);
    return {frame, column};
}

shell::GradientOutlineButton* danger_button(std::string_view text, QWidget* parent) {
    auto* button = new shell::GradientOutlineButton(
        qstring(text), {.width = 140, .height = 36, .corner_radius = 10, .font = shell::theme_font(12, true)},
        {.ring = config::DANGER_STOPS, .fill = config::DANGER_FILL_STOPS}, parent);
    button->set_text_color(shell::qcolor(config::COLOR_DANGER));
    return button;
}

// The head of a danger card: the title in 15 bold over its explanation.
QVBoxLayout* danger_head(std::string_view title, std::string_view text, QWidget* parent) {
    auto* head = new QVBoxLayout;
    head->setSpacing(4);
    head->addWidget(text_label(qstring(title), {.px = 15, .bold = true}, parent));
    auto* explanation = wrapped_line(text, {.px = 11, .color = config::COLOR_TEXT_DIM}, DANGER_TEXT_WRAP, parent);
    // The card's column hands a wrapped label the height of fewer lines than it
    // wraps to at its full width, cutting the explanation off under the title.
    explanation->setMinimumHeight(explanation->heightForWidth(DANGER_TEXT_WRAP));
    head->addWidget(explanation);
    return head;
}

// ---- revert everything

struct RevertView {
    QPointer<shell::GradientOutlineButton> button;
    QPointer<QLabel> status;
    QPointer<QWidget> report;
};

void fill_report(QWidget* report, const std::vector<tweaks::RevertEntry>& entries) {
    auto* lines = static_cast<QVBoxLayout*>(report->layout());
    while (QLayoutItem* item = lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const RevertReportLine& line : revert_report(entries)) {
        const TextStyle style{.px = 10, .color = line.ok ? config::COLOR_TEXT_DIM : config::COLOR_DANGER};
        lines->addWidget(wrapped_line(line.text, style, LINE_WRAP, report));
    }
    report->setVisible(!entries.empty());
}

void paint_revert(const SettingsState& state, const RevertView& view) {
    if (!view.button || !view.status || !view.report) return;
    view.button->setEnabled(!state.reverting);
    if (state.reverting) {
        show_status(view.status, {state.total > 0 ? revert_progress_text(state.reverted, state.total)
                                                  : std::string(WORKING_TEXT)});
        view.report->hide();
    } else if (state.report) {
        show_status(view.status, revert_summary(*state.report));
        fill_report(view.report, *state.report);
    } else if (state.left_by_worker) {
        show_status(view.status, revert_by_worker_status(*state.left_by_worker));
    } else if (state.revert_stopped) {
        show_status(view.status, {"Revert everything stopped before it finished; the activity log says why.",
                                  std::string(config::COLOR_DANGER)});
    }
}

void log_revert(PageHost& host, const SettingsState& state) {
    const std::string title(REVERT_ALL_TITLE);
    if (state.report) {
        const StatusLine summary = revert_summary(*state.report);
        host.activity_log().append(title + ": " + summary.text, summary.color == config::COLOR_SUCCESS);
    } else if (state.left_by_worker) {
        const StatusLine summary = revert_by_worker_status(*state.left_by_worker);
        host.activity_log().append(title + ": " + summary.text, *state.left_by_worker == 0);
    }
}

// Every change reverted in order, with administrator rights, the count reported
// after each; nothing when the elevated worker did it and left no report. A closing
// window ends it between two changes.
std::optional<std::vector<tweaks::RevertEntry>> revert_everything(const tweaks::RevertProgress& progress) {
    progress(0, tweaks::revert_all_steps().size());
    return tweaks::revert_all_quarvel_changes_elevated(progress, shell::WorkPool::stop_check());
}

void start_revert(PageHost& host, SettingsState& state) {
    state.reverting = true;
    state.reverted = 0;
    state.total = 0;
    state.report.reset();
    state.left_by_worker.reset();
    state.revert_stopped = false;
    if (state.show_revert) state.show_revert();
    // The state lives as long as the dashboard, which is all a dashboard-bound handle calls back into.
    SettingsState* kept = &state;
    const shell::UiAfter back = host.ui_after_dashboard();
    host.bg_dashboard(
        [back, kept, hold = host.hold_open(std::string(REVERT_ALL_TITLE))] {
            return revert_everything([back, kept](std::size_t done, std::size_t total) {
                back([kept, done, total] {
                    kept->reverted = done;
                    kept->total = total;
                    if (kept->show_revert) kept->show_revert();
                });
            });
        },
        [&host, kept](std::optional<std::optional<std::vector<tweaks::RevertEntry>>> outcome) {
            kept->reverting = false;
            if (!outcome) {
                kept->revert_stopped = true;
            } else if (*outcome) {
                kept->report = std::move(**outcome);
            } else {
                kept->left_by_worker = store::load_applied().size();
            }
            log_revert(host, *kept);
            host.refresh_nav_badges();
            if (kept->show_revert) kept->show_revert();
        });
}

QWidget* build_revert_card(PageHost& host, SettingsState& state, QWidget* parent) {
    const DangerCard card = danger_card(parent);
    card.column->addLayout(danger_head(REVERT_ALL_TITLE, REVERT_ALL_TEXT, card.frame));
    auto* status = wrapped_line("", DIM_10, LINE_WRAP, card.frame);
    status->setObjectName("revertAllStatus");
    status->hide();
    card.column->addSpacing(10);
    card.column->addWidget(status);
    auto* report = new QWidget(card.frame);
    report->setObjectName("revertAllReport");
    auto* lines = new QVBoxLayout(report);
    lines->setContentsMargins(0, 6, 0, 0);
    lines->setSpacing(2);
    report->hide();
    card.column->addWidget(report);
    card.column->addSpacing(16);
    auto* button = danger_button(REVERT_ALL_BUTTON, card.frame);
    button->setObjectName("revertAll");
    card.column->addWidget(button, 0, Qt::AlignLeft);

    const RevertView view{button, status, report};
    state.show_revert = [&state, view] { paint_revert(state, view); };
    paint_revert(state, view);
    button->set_command([&host, &state] {
        const Confirmation ask = revert_everything_confirmation();
        host.confirm_modal(qstring(ask.title), qstring(ask.message), [&host, &state] {
            if (!state.reverting) start_revert(host, state);
        });
    });
    return card.frame;
}

// ---- uninstall

struct UninstallView {
    QPointer<shell::GradientOutlineButton> button;
    QPointer<QLabel> status;
};

void run_uninstall(PageHost& host, SettingsState& state, const UninstallView& view,
                   std::vector<apps::StartupProgram> restore) {
    state.uninstalling = true;
    if (view.button) view.button->setEnabled(false);
    if (view.status) show_status(view.status, {std::string(UNINSTALLING)});
    SettingsState* kept = &state;
    host.bg_dashboard(
        [restore = std::move(restore), log = host.shared_activity_log()] {
            for (const apps::StartupProgram& entry : restore) {
                const platform::Result back = apps::set_startup_program_enabled(entry.name, entry.command, true);
                log->append(apps::startup_switch_log_text(entry.name, true), back.ok);
            }
            return store::uninstall_quarvel();
        },
        [&host, kept, view](std::optional<platform::Result> result) {
            kept->uninstalling = false;
            if (!result) result = platform::Result{false, "The removal stopped before it finished."};
            host.activity_log().append(result->message, result->ok);
            if (view.status) show_status(view.status, uninstall_status(*result));
            if (!result->ok) {
                if (view.button) view.button->setEnabled(true);
                return;
            }
            // The store is gone: nothing may write it again before the window closes.
            host.stop_saving();
            host.close_app(CLOSE_AFTER_UNINSTALL);
        });
}

void confirm_uninstall(PageHost& host, SettingsState& state, const UninstallView& view) {
    const Confirmation ask = uninstall_confirmation();
    host.confirm_modal(qstring(ask.title), qstring(ask.message), [&host, &state, view] {
        if (state.uninstalling) return;
        std::vector<apps::StartupProgram> switched_off = apps::switched_off_startup_programs();
        if (switched_off.empty()) {
            run_uninstall(host, state, view, {});
            return;
        }
        // The removal deletes their backup: the last chance to have them back.
        const Confirmation restore = restore_startup_apps_question(switched_off);
        host.confirm_modal(
            qstring(restore.title), qstring(restore.message),
            [&host, &state, view, switched_off] { run_uninstall(host, state, view, switched_off); },
            [&host, &state, view] { run_uninstall(host, state, view, {}); });
    });
}

QWidget* build_uninstall_card(PageHost& host, SettingsState& state, QWidget* parent) {
    const DangerCard card = danger_card(parent);
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(shell::logo_label(card.frame, 42), 0, Qt::AlignTop);
    head->addLayout(danger_head(UNINSTALL_TITLE, UNINSTALL_TEXT, card.frame), 1);
    card.column->addLayout(head);
    auto* status = wrapped_line("", DIM_10, LINE_WRAP, card.frame);
    status->setObjectName("uninstallStatus");
    status->hide();
    card.column->addSpacing(10);
    card.column->addWidget(status);
    card.column->addSpacing(16);
    auto* button = danger_button(UNINSTALL_BUTTON, card.frame);
    button->setObjectName("uninstall");
    card.column->addWidget(button, 0, Qt::AlignLeft);

    const UninstallView view{button, status};
    if (state.uninstalling) {
        button->setEnabled(false);
        show_status(status, {std::string(UNINSTALLING)});
    }
    button->set_command([&host, &state, view] { confirm_uninstall(host, state, view); });
    return card.frame;
}

}  // namespace

void render_settings(PageHost& host) {
    shell::PagePanel* page = host.panel();
    QWidget* body = page->body();
    auto& state = host.state<SettingsState>(std::string(SETTINGS_PAGE));
    // The sections set their own gaps.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(0);
    page->column()->addLayout(column);

    add_section(column, STARTUP_SECTION, 4, body);
    column->addWidget(build_startup_card(host, body));

    add_section(column, PREFERENCES_SECTION, 20, body);
    bool first = true;
    for (const PreferenceSwitch& row : preference_switches()) {
        if (!first) column->addSpacing(10);
        first = false;
        column->addWidget(build_preference_card(host, row, body));
    }

    add_section(column, ADMIN_SECTION, 20, body);
    column->addWidget(build_admin_card(host, body));

    column->addSpacing(24);
    column->addWidget(shell::brand_text(body, qstring(DANGER_ZONE), 13, 3, config::DANGER_STOPS), 0, Qt::AlignLeft);
    column->addSpacing(10);
    column->addWidget(build_revert_card(host, state, body));
    column->addSpacing(12);
    column->addWidget(build_uninstall_card(host, state, body));
    page->column()->addStretch();
}

void add_settings_page(shell::DashboardParts& parts) {
    shell::PageEntry& entry = parts.pages[std::string(SETTINGS_PAGE)];
    entry.render = render_settings;
    entry.make_state = [](PageHost&) { return std::make_unique<SettingsState>(); };
    entry.prefetch.push_back({STARTUP_CACHE_KEY, [] { return std::any(store::is_launch_at_startup_enabled()); }});
}

}  // namespace quarvel::pages
