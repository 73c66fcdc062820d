#include "pages/pc_scan_page.h"

#include <chrono>
#include <ctime>

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/startup.h"
#include "diagnostics/pc_scan.h"
#include "pages/admin_restart.h"
#include "pages/pc_scan_model.h"
#include "pages/shared_diagnostics.h"
#include "pages/tweak_widgets.h"
#include "platform/platform.h"
#include "shell/activity_log.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "shell/user_dialogs.h"

namespace quarvel::pages {

using diagnostics::Check;
using diagnostics::Status;
using shell::PageHost;
using shell::qstring;

namespace {

using namespace std::chrono_literals;

constexpr int HARDWARE_POLL_MS = 200;
constexpr int FILES_POLL_MS = 400;
constexpr int COPIED_MS = 1600;

// The full scan's state outlives the page: a report still arrives after the user
// left, and a re-attached view counts its time from the first start.
struct PcScanState : shell::PageState {
    std::optional<diagnostics::ScanReport> report;
    std::chrono::system_clock::time_point started{};
    // Which run a report belongs to: one from an abandoned run never lands in a newer one.
    std::uint64_t run = 0;
};

std::string_view status_color(Status status) {
    switch (status) {
        case Status::Ok: return config::COLOR_SUCCESS;
        case Status::Warning: return config::COLOR_WARNING;
        case Status::Critical: return config::COLOR_DANGER;
    }
    return config::COLOR_TEXT_DIM;
}

// Text on a filled status colour.
std::string_view status_shade(Status status) {
    switch (status) {
        case Status::Ok: return "#06281A";
        case Status::Warning: return "#2B1D00";
        case Status::Critical: return "#2A0A0A";
    }
    return "#06281A";
}

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double seconds_since(std::chrono::system_clock::time_point start) {
    if (start == std::chrono::system_clock::time_point{}) return 0.0;
    return std::chrono::duration<double>(platform::now() - start).count();
}

std::tm local_time(std::chrono::system_clock::time_point moment) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
    std::tm fields{};
    fields.tm_year = local.date().year() - 1900;
    fields.tm_mon = local.date().month() - 1;
    fields.tm_mday = local.date().day();
    fields.tm_hour = local.time().hour();
    fields.tm_min = local.time().minute();
    return fields;
}

QLabel* pill(const QString& text, std::string_view fill, std::string_view color, int px, int radius, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QString("background: %1; color: %2; border-radius: %3px; font-size: %4px; font-weight: bold; "
                                 "padding: 3px 9px;")
                             .arg(qstring(fill), qstring(color))
                             .arg(radius)
                             .arg(px));
    return label;
}

// A centred column of its own, `top` px below the page's top.
QWidget* screen(const char* name, int top, QWidget* parent, QVBoxLayout*& column) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    column = new QVBoxLayout(widget);
    column->setContentsMargins(0, top, 0, 0);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return widget;
}

QLabel* centred_paragraph(const QString& text, const shell::TextStyle& style, int width, QWidget* parent) {
    QLabel* label = paragraph(text, style, width, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

void run_scan(PageHost& host, shell::PagePanel* page, bool fresh);

// ---------------------------------------------------------------- start screen

QWidget* build_admin_note(QWidget* parent, PageHost& host) {
    auto* note = card_frame(10, config::COLOR_WARNING, parent);
    note->setObjectName("scanAdminNote");
    auto* column = new QVBoxLayout(note);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    column->addWidget(centred_paragraph(
        "Quarvel isn't running as administrator, so the system file check will be skipped. Restart as administrator "
        "to include it.",
        {.px = 11, .color = config::COLOR_WARNING}, 440, note), 0, Qt::AlignHCenter);
    auto* restart = new shell::GradientOutlineButton(
        "Restart as Admin", {.width = 140, .height = 30, .font = shell::theme_font(11, true)}, {}, note);
    restart->setObjectName("scanRestartAdmin");
    column->addWidget(restart, 0, Qt::AlignHCenter);
    auto* status = text_label({}, {.px = 10}, note);
    status->setObjectName("scanRestartStatus");
    status->hide();
    column->addWidget(status, 0, Qt::AlignHCenter);
    restart->set_command([&host, status] { restart_as_admin_from(host, status); });
    return note;
}

void render_scan_start(PageHost& host, shell::PagePanel* page) {
    QVBoxLayout* column = nullptr;
    QWidget* start = screen("scanStart", 50, page->body(), column);
    column->addWidget(shell::logo_with_glow(start, 72), 0, Qt::AlignHCenter);
    column->addWidget(text_label("Ready to scan", {.px = 20, .bold = true}, start), 0, Qt::AlignHCenter);
    column->addWidget(
        centred_paragraph("Checks your PC's health (memory, CPU load and disk space), then verifies your Windows system "
                          "files with System File Checker (sfc /scannow) and repairs any corrupt files it finds. The "
                          "file check can take several minutes.",
                          {.px = 12, .color = config::COLOR_TEXT_DIM}, 480, start),
        0, Qt::AlignHCenter);
    if (platform::is_windows() && !app::is_running_elevated()) {
        column->addWidget(build_admin_note(start, host), 0, Qt::AlignHCenter);
    }
    if (const auto last = sfc_run(host).state().result) {
        QLabel* line = centred_paragraph(qstring("Last system file check: " + last->message),
                                         {.px = 11, .color = status_color(last->status)}, 480, start);
        line->setObjectName("scanLastSfc");
        column->addWidget(line, 0, Qt::AlignHCenter);
    }
    auto* button = new shell::GradientButton(
        "Start Scan", {.width = 190, .height = 44, .corner_radius = 10, .font = shell::theme_font(14, true)}, start);
    button->setObjectName("scanStartButton");
    column->addWidget(button, 0, Qt::AlignHCenter);
    QPointer<shell::PagePanel> alive = page;
    QPointer<QWidget> start_screen = start;
    button->set_command([&host, alive, start_screen] {
        if (!alive || !start_screen) return;
        start_screen->hide();
        start_screen->deleteLater();
        run_scan(host, alive, true);
    });
    page->column()->addWidget(start);
}

// ---------------------------------------------------------------- result screen

QWidget* build_check_card(PageHost& host, const Check& check, QWidget* parent) {
    auto* card = card_frame(10, config::COLOR_BORDER, parent);
    card->setObjectName(qstring("scanCheck:" + check.title));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(10, 10, 14, 10);
    line->setSpacing(12);
    auto* edge = new QWidget(card);
    edge->setFixedWidth(4);
    edge->setStyleSheet(QString("background: %1; border-radius: 2px;").arg(qstring(status_color(check.status))));
    line->addWidget(edge);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    line->addLayout(column, 1);

    auto* title_row = new QHBoxLayout;
    title_row->addWidget(text_label(qstring(check.title), {.px = 13, .bold = true}, card));
    title_row->addStretch();
    title_row->addWidget(pill(qstring(status_pill_text(check.status)), status_color(check.status),
                              status_shade(check.status), 9, 6, card));
    column->addLayout(title_row);
    add_paragraph(column, paragraph(qstring(check.detail), {.px = 12, .color = config::COLOR_TEXT}, 620, card));
    if (check.usage) {
        const shell::Rgb color(status_color(check.status));
        auto* bar = new shell::GradientBar(620, 6, config::COLOR_BORDER, shell::StopList{{0.0, color}, {1.0, color}}, card);
        bar->setMaximumWidth(QWIDGETSIZE_MAX);
        bar->setMinimumWidth(100);
        bar->set(std::clamp(*check.usage, 0.0, 1.0));
        column->addWidget(bar);
    }
    if (!check.note.empty()) {
        const std::string_view color = check.status == Status::Ok ? config::COLOR_TEXT_DIM : status_color(check.status);
        add_paragraph(column, paragraph(qstring(check.note), {.px = 11, .color = color}, 620, card));
    }
    if (check.action) {
        auto* action = new QPushButton(qstring(check.action->label), card);
        action->setObjectName(qstring("scanAction:" + check.title));
        action->setFixedSize(action_button_width(check.action->label), 28);
        action->setCursor(Qt::PointingHandCursor);
        action->setStyleSheet(QString("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                      "border-radius: 8px; font-size: 11px; font-weight: bold; }"
                                      "QPushButton:hover { background: %3; }")
                                  .arg(qstring(config::COLOR_TEXT), qstring(status_color(check.status)),
                                       qstring(config::COLOR_BG_CARD_HOVER)));
        const std::string target = check.action->page;
        QObject::connect(action, &QPushButton::clicked, action, [&host, target] { host.open_feature(target); });
        column->addWidget(action, 0, Qt::AlignLeft);
    }
    return card;
}

QWidget* build_result_header(const std::vector<Check>& checks, const diagnostics::ScanReport& report,
                             double duration_s, QWidget* parent) {
    const StatusCounts counts = count_statuses(checks);
    const Status overall = overall_status(counts);
    const int score = diagnostics::score_from_checks(checks).score;
    auto* card = card_frame(14, status_color(overall), parent);
    card->setObjectName("scanHeader");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* circle = new QLabel(overall == Status::Ok ? QString::fromUtf8("\xE2\x9C\x93") : QString("!"), card);
    circle->setFixedSize(52, 52);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(QString("background: %1; color: %2; border-radius: 26px; font-size: 24px; font-weight: bold;")
                              .arg(qstring(status_color(overall)), qstring(status_shade(overall))));
    row->addWidget(circle, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = text_label(qstring(result_title(counts)), {.px = 19, .bold = true}, card);
    title->setObjectName("scanResultTitle");
    titles->addWidget(title);
    const std::string scanned_at = shell::local_clock_text(report.time == std::chrono::system_clock::time_point{}
                                                               ? platform::now()
                                                               : report.time);
    auto* meta = paragraph(qstring(result_meta(scanned_at, duration_s, report.info)),
                           {.px = 11, .color = config::COLOR_TEXT_DIM}, 520, card);
    meta->setObjectName("scanResultMeta");
    add_paragraph(titles, meta);
    row->addLayout(titles, 1);
    auto* score_column = new QVBoxLayout;
    score_column->setSpacing(0);
    auto* score_text = shell::brand_text(card, qstring(std::to_string(score) + "%"), 40);
    score_text->setObjectName("scanScore");
    score_column->addWidget(score_text, 0, Qt::AlignRight);
    score_column->addWidget(text_label("HEALTH SCORE", {.px = 9, .bold = true, .color = config::COLOR_TEXT_DIM}, card),
                            0, Qt::AlignRight);
    row->addLayout(score_column);
    column->addLayout(row);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    for (const ResultPill& each : result_pills(counts)) {
        QLabel* label = each.lit ? pill(qstring(each.text), status_color(each.status), status_shade(each.status), 10,
                                        7, card)
                                 : pill(qstring(each.text), config::COLOR_BG_PANEL, config::COLOR_TEXT_FAINT, 10, 7, card);
        label->setObjectName("scanPill");
        pills->addWidget(label);
    }
    pills->addStretch();
    column->addLayout(pills);
    return card;
}

void render_scan_report(PageHost& host, QWidget* result, QVBoxLayout* column, const std::vector<Check>& checks,
                        const diagnostics::ScanReport& report, double duration_s) {
    column->addWidget(build_result_header(checks, report, duration_s, result));
    for (const CheckGroup& group : group_checks(checks)) {
        auto* heading = text_label(qstring(group.heading).toUpper(),
                                   {.px = 10, .bold = true, .color = config::COLOR_TEXT_DIM}, result);
        heading->setObjectName("scanGroupHeading");
        column->addWidget(heading);
        for (const Check& check : group.checks) column->addWidget(build_check_card(host, check, result));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    if (count_statuses(checks).issues() > 0) {
        auto* repair = new shell::GradientButton("Go to Fix & Repair", {.height = 38}, result);
        repair->setObjectName("scanGoRepair");
        repair->set_command([&host] { host.open_feature("fix_repair"); });
        buttons->addWidget(repair);
    }
    auto* copy = new shell::GradientOutlineButton("Copy report", {.width = 130, .height = 38,
                                                                  .font = shell::theme_font(12)}, {}, result);
    copy->setObjectName("scanCopy");
    const int score = diagnostics::score_from_checks(checks).score;
    const std::string text = diagnostics::scan_report_text(
        checks, score,
        local_time(report.time == std::chrono::system_clock::time_point{} ? platform::now() : report.time),
        duration_s);
    QPointer<shell::GradientOutlineButton> copy_button = copy;
    copy->set_command([copy_button, text] {
        shell::copy_to_clipboard(qstring(text));  // a failed write goes unnoticed, as the clipboard's do
        if (!copy_button) return;
        copy_button->set_text(QString::fromUtf8("Copied \xE2\x9C\x93"));
        QTimer::singleShot(COPIED_MS, copy_button, [copy_button] {
            if (copy_button) copy_button->set_text("Copy report");
        });
    });
    buttons->addWidget(copy);
    auto* again = new shell::GradientOutlineButton("Scan Again", {.width = 120, .height = 38}, {}, result);
    again->setObjectName("scanAgain");
    again->set_command([&host] { host.open_feature("pc_scan"); });
    buttons->addWidget(again);
    buttons->addStretch();
    column->addLayout(buttons);
}

void reveal_scan_results(PageHost& host, shell::PagePanel* page, QWidget* progress) {
    auto& state = host.state<PcScanState>("pc_scan");
    diagnostics::ScanReport report = state.report.value_or(diagnostics::ScanReport{});
    if (report.results.empty()) report.results = shared_scan(host).cached().value_or(std::vector<diagnostics::ScanResult>{});
    const std::vector<Check> checks = diagnostics::build_scan_checks(report, sfc_run(host).state());
    const double duration = seconds_since(state.started);

    auto* result = new QWidget(page->body());
    result->setObjectName("scanResult");
    auto* column = new QVBoxLayout(result);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    render_scan_report(host, result, column, checks, report, duration);
    page->column()->insertWidget(0, result);
    progress->hide();
    progress->deleteLater();
}

// ---------------------------------------------------------------- progress screen

struct Progress {
    QPointer<QWidget> screen;
    QPointer<QLabel> title;
    QPointer<shell::GradientBar> bar;
    QPointer<QLabel> status;
    QPointer<shell::GradientOutlineButton> cancel;
    QPointer<QTimer> poll;
    bool files_shown = false;
};

void poll_progress(PageHost& host, shell::PagePanel* page, Progress& progress, ScanPhase& phase) {
    if (!progress.screen || !progress.bar || !progress.status) return;
    auto& state = host.state<PcScanState>("pc_scan");
    diagnostics::SfcRun& sfc = sfc_run(host);
    if (phase == ScanPhase::Hardware) {
        if (!state.report) {
            progress.bar->set(sweep_value(seconds_now()));
            progress.status->setText(qstring(hardware_status_text()));
            return;
        }
        phase = ScanPhase::Files;
        sfc.start();
        progress.poll->setInterval(FILES_POLL_MS);
    }
    const diagnostics::SfcState check = sfc.state();
    if (!check.running) {
        // Also at once when the check was skipped before it began.
        progress.bar->set(1.0);
        progress.poll->stop();
        reveal_scan_results(host, page, progress.screen);
        return;
    }
    if (!progress.files_shown) {
        progress.files_shown = true;
        progress.title->setText("VERIFYING SYSTEM FILES...");
        progress.cancel->show();
    }
    if (check.cancel) {
        progress.cancel->set_text("Cancelling...");  // until sfc has ended
        progress.cancel->setEnabled(false);
    }
    progress.bar->set(check.percent > 0 ? check.percent / 100.0 : sweep_value(seconds_now()));
    progress.status->setText(qstring(files_status_text(check.percent, seconds_since(check.started))));
}

void run_scan(PageHost& host, shell::PagePanel* page, bool fresh) {
    auto& state = host.state<PcScanState>("pc_scan");
    if (fresh) {
        state.report.reset();
        state.started = platform::now();
        const std::uint64_t run = ++state.run;
        // The report belongs to the dashboard: it lands even after the page was left,
        // and it refreshes the shared basic scan whichever run it came from.
        host.bg_dashboard([] { return diagnostics::collect_scan_report(); },
                          [&host, &state, run](std::optional<diagnostics::ScanReport> collected) {
                              diagnostics::ScanReport report = collected.value_or(diagnostics::ScanReport{});
                              if (!report.results.empty()) shared_scan(host).store(report.results);
                              if (run == state.run) state.report = std::move(report);
                          });
    }

    QVBoxLayout* column = nullptr;
    auto* screen_widget = screen("scanProgress", 60, page->body(), column);
    column->addWidget(shell::logo_with_glow(screen_widget, 72), 0, Qt::AlignHCenter);
    auto* title = text_label(fresh ? "SCANNING YOUR PC..." : "VERIFYING SYSTEM FILES...", {.px = 16, .bold = true},
                             screen_widget);
    title->setObjectName("scanTitle");
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* bar = new shell::GradientBar(420, 8, config::COLOR_BG_CARD, config::BRAND_STOPS, screen_widget);
    bar->setObjectName("scanBar");
    column->addWidget(bar, 0, Qt::AlignHCenter);
    auto* status = text_label({}, {.px = 11, .color = config::COLOR_TEXT_DIM}, screen_widget);
    status->setObjectName("scanStatus");
    column->addWidget(status, 0, Qt::AlignHCenter);
    auto* cancel = new shell::GradientOutlineButton("Cancel", {.width = 110, .height = 32, .font = shell::theme_font(12)},
                                                    {}, screen_widget);
    cancel->setObjectName("scanCancel");
    cancel->hide();
    cancel->set_command([&host] { sfc_run(host).cancel(); });
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    page->column()->addWidget(screen_widget);

    // The polls belong to the progress screen and end with it.
    auto* timer = new QTimer(screen_widget);
    auto progress = std::make_shared<Progress>(Progress{screen_widget, title, bar, status, cancel, timer});
    auto phase = std::make_shared<ScanPhase>(fresh ? ScanPhase::Hardware : ScanPhase::Files);
    progress->files_shown = !fresh;
    if (!fresh) cancel->show();
    timer->setInterval(fresh ? HARDWARE_POLL_MS : FILES_POLL_MS);
    QPointer<shell::PagePanel> alive = page;
    QObject::connect(timer, &QTimer::timeout, screen_widget, [&host, alive, progress, phase] {
        if (alive) poll_progress(host, alive, *progress, *phase);
    });
    timer->start();
    poll_progress(host, page, *progress, *phase);
}

}  // namespace

void render_pc_scan(PageHost& host) {
    shell::PagePanel* page = host.panel();
    if (sfc_run(host).state().running) {
        run_scan(host, page, false);
    } else {
        render_scan_start(host, page);
    }
}

void add_pc_scan_page(shell::DashboardParts& parts) {
    shell::PageEntry& entry = parts.pages["pc_scan"];
    entry.render = render_pc_scan;
    entry.make_state = [](PageHost&) { return std::make_unique<PcScanState>(); };
}

}  // namespace quarvel::pages
