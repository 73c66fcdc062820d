#include "pages/update_banner.h"

#include <memory>
#include <stop_token>

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/tweak_widgets.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "shell/config.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/rounded_frame.h"
#include "shell/theme.h"
#include "shell/theme_label.h"
#include "shell/window_geometry.h"
#include "updates/installer_handoff.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qstring;
using updates::CheckOutcome;
using updates::UpdateRecord;
using updates::UpdateRun;

namespace {

constexpr const char* STATE_KEY = "update_banner";
constexpr std::size_t NOTES_LIMIT = 120;
constexpr std::string_view BANNER_FILL = "#14102B";
constexpr std::string_view BANNER_BORDER = "#2A2058";
constexpr std::string_view SEPARATOR = "  \xC2\xB7  ";

// What the checks and the banner share across the dashboard's life.
struct UpdateState : shell::PageState {
    bool sidebar_checking = false;
    bool updating = false;
    std::shared_ptr<std::stop_source> download;  // the download under way
    QPointer<QWidget> banner;
    QPointer<QTimer> quiet_timer;
};

UpdateState& state_of(PageHost& host) { return host.state<UpdateState>(STATE_KEY); }

struct ActionLook {
    const char* text;
    int width;
};

ActionLook action_look(const UpdateRecord& record) {
    if (updates::can_self_update(record)) return {"Update now", 112};
    if (updates::can_download(record)) return {"Download update", 140};
    return {"Open download page", 160};
}

struct SidebarLook {
    const char* text;
    std::string_view color;
};

SidebarLook sidebar_look(CheckOutcome outcome) {
    switch (outcome) {
        case CheckOutcome::Available: return {"Update available", config::COLOR_WARNING};
        case CheckOutcome::Current: return {"You're up to date \xE2\x9C\x93", config::COLOR_SUCCESS};
        case CheckOutcome::Error: break;
    }
    return {"Couldn't check", config::COLOR_DANGER};
}

QString notes_text(const UpdateRecord& record) {
    if (record.notes.empty()) return {};
    return qstring(std::string(SEPARATOR) + shell::shorten(record.notes, NOTES_LIMIT));
}

void show_line(QLabel* label, const std::string& text, std::string_view color) {
    if (!label) return;
    label->setText(qstring(std::string(SEPARATOR) + text));
    shell::set_label_color(label, color);
}

void remove_banner(UpdateState& state) {
    if (!state.banner) return;
    state.banner->hide();
    state.banner->deleteLater();
    state.banner = nullptr;
}

std::string folder_name(const std::filesystem::path& file) {
    return platform::path_utf8(file.parent_path().filename());
}

std::string file_name(const std::filesystem::path& file) { return platform::path_utf8(file.filename()); }

// The end of an update, on the banner that started it (when it still exists).
void finish_update(PageHost& host, const std::optional<UpdateRun>& run, shell::GradientButton* button,
                   QLabel* label) {
    if (run && run->ending == UpdateRun::Ending::Cancelled) return;  // the banner went with its dismissal
    const UpdateRun ended = run.value_or(UpdateRun{.reason = "The download failed."});
    switch (ended.ending) {
        case UpdateRun::Ending::Started:
            button->set_text("Installing...");
            show_line(label, "The new version starts by itself when the update is done.", config::COLOR_TEXT_DIM);
            host.close_app(QUIT_AFTER_HANDOFF);
            return;
        case UpdateRun::Ending::Saved:
            if (platform::is_windows() && platform::shell_open_path(ended.path).ok) {
                button->set_text("Installer opened \xE2\x9C\x93");
                show_line(label, "Downloaded " + file_name(ended.path) + " to " + folder_name(ended.path) +
                                     " and opened it.", config::COLOR_SUCCESS);
            } else {
                button->set_text("Downloaded \xE2\x9C\x93");
                show_line(label, "Saved as " + file_name(ended.path) + " in " + folder_name(ended.path) +
                                     ". Run it to install the update.", config::COLOR_SUCCESS);
                platform::shell_show_in_folder(ended.path);
            }
            return;
        case UpdateRun::Ending::Unverified:
            button->set_text("Downloaded \xE2\x9C\x93");
            show_line(label, "Saved as " + file_name(ended.path) + " in " + folder_name(ended.path) +
                                 " but not started: " + ended.reason + ". Check it before you run it.",
                      config::COLOR_WARNING);
            platform::shell_show_in_folder(ended.path);
            return;
        case UpdateRun::Ending::Failed:
        case UpdateRun::Ending::NotStarted:
        case UpdateRun::Ending::Cancelled:
            break;
    }
    button->setEnabled(true);
    button->set_text("Retry");
    show_line(label, "Couldn't update: " + ended.reason, config::COLOR_DANGER);
}

void start_update(PageHost& host, const UpdateRecord& record, QPointer<shell::GradientButton> button,
                  QPointer<QLabel> label) {
    UpdateState& state = state_of(host);
    if (state.updating || !button) return;
    if (!updates::can_download(record)) {
        platform::shell_open_url(record.page.empty() ? updates::update_urls().page : record.page);
        return;
    }
    const bool install = updates::can_self_update(record);
    state.updating = true;
    state.download = std::make_shared<std::stop_source>();
    button->setEnabled(false);
    button->set_text("Downloading... 0%");
    const shell::UiAfter back = host.ui_after_dashboard();
    // The worker only copies the pointer to the guard; the guard is read on the UI thread.
    auto shown_on = std::make_shared<const QPointer<shell::GradientButton>>(button);
    auto progress = [back, shown_on](int percent) {
        back([shown_on, percent] {
            if (*shown_on) (*shown_on)->set_text(QString("Downloading... %1%").arg(percent));
        });
    };
    host.bg_dashboard(
        [record, install, progress, stop = state.download->get_token()] {
            return updates::run_update(record, install, progress, stop);
        },
        [&host, button, label](std::optional<UpdateRun> run) {
            UpdateState& ended = state_of(host);
            ended.updating = false;
            ended.download.reset();
            if (button) finish_update(host, run, button, label);
        });
}

void dismiss(PageHost& host, const UpdateRecord& record) {
    UpdateState& state = state_of(host);
    // A download under way ends with its banner; its partial file goes with it.
    if (state.download) state.download->request_stop();
    host.remember_soon(store::DISMISSED_UPDATE, updates::update_key(record));
    remove_banner(state);
}

QPushButton* dismiss_button(QWidget* parent) {
    auto* button = new QPushButton("\xE2\x9C\x95", parent);
    button->setObjectName("updateDismiss");
    button->setFixedSize(28, 28);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(shell::theme_font(12));
    button->setStyleSheet(QString("QPushButton { background: transparent; color: %1; border: none; border-radius: 8px; }"
                                  "QPushButton:hover { background: %2; }")
                              .arg(qstring(config::COLOR_TEXT_DIM), qstring(config::COLOR_BG_CARD_HOVER)));
    return button;
}

QWidget* build_banner(PageHost& host, const UpdateRecord& record, QWidget* holder) {
    auto* banner = new QWidget(holder);
    banner->setObjectName("updateBanner");
    auto* outer = new QVBoxLayout(banner);
    outer->setContentsMargins(14, 10, 14, 0);
    auto* bar = new shell::RoundedFrame(shell::qcolor(BANNER_FILL), shell::qcolor(BANNER_BORDER), 10, banner);
    outer->addWidget(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(0);

    row->addWidget(shell::text_label("\xE2\x97\x8F", {.px = 9, .color = config::COLOR_ACCENT_VIOLET}, bar));
    row->addSpacing(10);
    row->addWidget(shell::text_label("Update available - ", {.px = 12}, bar));
    row->addWidget(shell::text_label(qstring(std::string(config::APP_NAME) + " " + std::string(config::APP_VERSION)),
                                     {.px = 12, .bold = true}, bar));
    QLabel* notes = shell::text_label(notes_text(record), {.px = 12, .color = config::COLOR_TEXT_DIM}, bar);
    notes->setObjectName("updateNotes");
    notes->setMinimumWidth(0);
    notes->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(notes, 1);

    const ActionLook look = action_look(record);
    auto* action = new shell::GradientButton(qstring(look.text),
                                             shell::ButtonOptions{.width = look.width, .height = 32, .corner_radius = 8},
                                             bar);
    action->setObjectName("updateAction");
    action->set_command([&host, record, action = QPointer(action), notes = QPointer(notes)] {
        start_update(host, record, action, notes);
    });
    row->addWidget(action);
    row->addSpacing(8);
    QPushButton* close = dismiss_button(bar);
    QObject::connect(close, &QPushButton::clicked, close, [&host, record] { dismiss(host, record); });
    row->addWidget(close);
    return banner;
}

void quiet_check(PageHost& host) { check_for_updates(host, false); }

// The next quiet check, on a timer that goes with the dashboard.
void schedule_quiet_check(PageHost& host) {
    QWidget* holder = host.banner_holder();
    if (!holder) return;
    UpdateState& state = state_of(host);
    if (!state.quiet_timer) {
        state.quiet_timer = new QTimer(holder);
        state.quiet_timer->setObjectName("quietUpdateTimer");
        state.quiet_timer->setSingleShot(true);
        QObject::connect(state.quiet_timer, &QTimer::timeout, holder, [&host] { quiet_check(host); });
    }
    state.quiet_timer->start(std::chrono::milliseconds(std::chrono::hours(config::UPDATE_CHECK_HOURS)));
}

}  // namespace

void check_for_updates(PageHost& host, bool manual, CheckDone done) {
    host.bg_dashboard([] { return updates::read_update_site(); },
                      [&host, manual, done = std::move(done)](std::optional<updates::SiteReading> reading) {
                          const updates::InstallerBaseline recorded{host.prefs().get(store::INSTALLER_SIZE),
                                                                    host.prefs().get(store::EXE_STAMP)};
                          const auto decision =
                              reading ? updates::decide_update_check(*reading, manual,
                                                                     host.prefs().get(store::DISMISSED_UPDATE), recorded)
                                      : updates::CheckDecision{};
                          if (decision.remember_baseline) {
                              host.remember_soon(store::PrefChanges()
                                                     .set(store::INSTALLER_SIZE, decision.remember_baseline->installer_size)
                                                     .set(store::EXE_STAMP, decision.remember_baseline->exe_stamp));
                          }
                          if (decision.show_banner) show_update_banner(host, *decision.record);
                          if (done) done(decision.outcome, decision.record);
                          if (!manual) schedule_quiet_check(host);
                      });
}

void show_update_banner(PageHost& host, const UpdateRecord& record) {
    QWidget* holder = host.banner_holder();
    if (!holder) return;
    UpdateState& state = state_of(host);
    // The banner of a download under way stays: it carries that download's progress.
    if (state.updating && state.banner) return;
    remove_banner(state);
    state.banner = build_banner(host, record, holder);
    holder->layout()->addWidget(state.banner);
    state.banner->show();
}

void check_updates_from_sidebar(PageHost& host) {
    QPointer<shell::GradientButton> button = host.update_button();
    UpdateState& state = state_of(host);
    if (!button || state.sidebar_checking) return;
    state.sidebar_checking = true;
    button->setEnabled(false);
    button->set_text("Checking...");
    check_for_updates(host, true, [&host, button](CheckOutcome outcome, const auto&) {
        state_of(host).sidebar_checking = false;
        if (!button) return;
        const SidebarLook look = sidebar_look(outcome);
        button->setEnabled(true);
        button->set_text(qstring(look.text));
        button->set_text_color(shell::qcolor(look.color));
        QTimer::singleShot(SIDEBAR_OUTCOME_SHOWN, button, [&host, button] {
            if (state_of(host).sidebar_checking) return;  // a newer check shows its own outcome
            button->set_text("Check for updates");
            button->set_text_color(shell::qcolor(config::COLOR_TEXT));
        });
    });
}

void add_update_checks(shell::DashboardParts& parts) {
    parts.startup.push_back({FIRST_UPDATE_CHECK, [](PageHost& host) { quiet_check(host); }});
    parts.manual_update_check = [](PageHost& host) { check_updates_from_sidebar(host); };
    parts.prefetch.push_back({"old_installers", [] {
                                  updates::cleanup_old_installers();
                                  return std::any();
                              }});
}

}  // namespace quarvel::pages
