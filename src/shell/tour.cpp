#include "shell/tour.h"

#include <algorithm>
#include <fstream>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "platform/process_stats.h"
#include "shell/dashboard.h"
#include "shell/nav_tables.h"
#include "shell/quarvel_app.h"
#include "shell/start_screens.h"
#include "shell/startup_trace.h"

namespace quarvel::shell {

namespace {

constexpr int BEAT_MS = 5;
constexpr int LOGIN_PRESS_DELAY_MS = 300;
constexpr int SPLASH_PICTURE_MS = 2500;
constexpr int SIGN_IN_LIMIT_MS = 60000;
// Long enough for every start-up timer of the dashboard to have fired.
constexpr int STARTUP_SETTLE_MS = 3300;
constexpr int SETTLE_POLL_MS = 25;
constexpr int SETTLE_QUIET_MS = 150;
constexpr int SETTLE_LIMIT_MS = 20000;

double elapsed_ms(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

std::string page_phase(const std::string& key) { return "page " + key; }

// The traced spans that began from `from_ms` to `to_ms` (and the paint there), with
// their start counted from `from_ms`; empty when that moment never came.
nlohmann::ordered_json traced_spans(double from_ms, std::optional<double> to_ms) {
    nlohmann::ordered_json spans = nlohmann::ordered_json::array();
    if (!to_ms) return spans;
    for (const TracedSpan& span : startup_trace().spans_between(from_ms, *to_ms)) {
        spans.push_back({{"phase", span.name},
                         {"start_ms", span.start_ms - from_ms},
                         {"duration_ms", span.duration_ms}});
    }
    return spans;
}

}  // namespace

// ---------------------------------------------------------------- watchdog

StallWatchdog::StallWatchdog(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(BEAT_MS);
    connect(&timer_, &QTimer::timeout, this, &StallWatchdog::beat);
    since_beat_.start();
    timer_.start();
}

void StallWatchdog::beat() {
    double gap = elapsed_ms(since_beat_) - BEAT_MS;
    since_beat_.restart();
    if (paused_) return;
    double& longest_here = longest_by_phase_[phase_];
    longest_here = std::max(longest_here, gap);
    if (gap > longest_ms_) {
        longest_ms_ = gap;
        longest_phase_ = phase_;
    }
}

double StallWatchdog::longest_ms_in(const std::string& phase) const {
    auto found = longest_by_phase_.find(phase);
    return found == longest_by_phase_.end() ? 0 : found->second;
}

void StallWatchdog::pause() { paused_ = true; }

void StallWatchdog::resume() {
    paused_ = false;
    since_beat_.restart();
}

// ---------------------------------------------------------------- tour

std::optional<std::filesystem::path> tour_dir(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--tour" && i + 1 < args.size()) return std::filesystem::path(args[i + 1]);
        if (args[i].rfind("--tour=", 0) == 0 && args[i].size() > 7) return std::filesystem::path(args[i].substr(7));
    }
    return std::nullopt;
}

Tour::Tour(QuarvelApp& app, std::filesystem::path dir) : QObject(&app), app_(app), dir_(std::move(dir)) {
    std::error_code ignored;
    std::filesystem::create_directories(dir_, ignored);
    for (const auto& row : nav_rows()) pages_.push_back({std::string(row.key)});
    qApp->installEventFilter(this);
    connect(&app_, &QuarvelApp::screen_shown, this, &Tour::on_screen);
    // Building the dashboard is part of its start, though it comes before its screen shows.
    connect(&app_, &QuarvelApp::screen_building, this, [this](ScreenKind kind) {
        if (kind == ScreenKind::Dashboard) watchdog_.set_phase("dashboard start");
    });
    if (app_.screen_kind()) on_screen(*app_.screen_kind(), app_.current_screen());
}

bool Tour::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == &app_) {
            if (!first_frame_ms_) {
                first_frame_ms_ = startup_trace().now_ms();
                trace_paint("first frame", *first_frame_ms_);
            }
            Dashboard* dashboard = app_.dashboard();
            if (awaiting_dashboard_paint_ && dashboard && dashboard->isAncestorOf(widget)) {
                awaiting_dashboard_paint_ = false;
                dashboard_paint_ms_ = startup_trace().now_ms();
                trace_paint("dashboard: first paint", *dashboard_paint_ms_);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void Tour::trace_paint(std::string name, double start_ms) {
    QTimer::singleShot(0, this, [name = std::move(name), start_ms] {
        StartupTrace& trace = startup_trace();
        trace.add(name, start_ms, trace.now_ms() - start_ms);
    });
}

void Tour::on_screen(ScreenKind kind, QWidget* screen) {
    switch (kind) {
        case ScreenKind::Splash:
            watchdog_.set_phase("splash");
            QTimer::singleShot(SPLASH_PICTURE_MS, screen, [this] { save_picture("splash.png"); });
            break;
        case ScreenKind::Login: {
            watchdog_.set_phase("sign-in");
            auto* login = qobject_cast<LoginScreen*>(screen);
            QTimer::singleShot(LOGIN_PRESS_DELAY_MS, login, [this, login] {
                save_picture("sign-in.png");
                sign_in_ms_ = startup_trace().now_ms();
                login->start_login();
            });
            QTimer::singleShot(SIGN_IN_LIMIT_MS, this, [this] {
                if (!app_.dashboard()) finish("the sign-in did not complete");
            });
            break;
        }
        case ScreenKind::Dashboard: {
            watchdog_.set_phase("dashboard start");
            awaiting_dashboard_paint_ = true;
            auto* dashboard = qobject_cast<Dashboard*>(screen);
            connect(dashboard, &Dashboard::page_failed, this, [this](const QString& key, const QString& error) {
                for (auto& page : pages_) {
                    if (page.key == key.toStdString()) {
                        page.failed = true;
                        page.error = error.toStdString();
                    }
                }
            });
            QTimer::singleShot(STARTUP_SETTLE_MS, this, &Tour::open_next_page);
            break;
        }
    }
}

void Tour::open_next_page() {
    Dashboard* dashboard = app_.dashboard();
    if (!dashboard) return finish("the dashboard is gone");
    if (next_page_ >= pages_.size()) return finish();
    std::size_t index = next_page_++;
    TourPage& page = pages_[index];
    page.registered = dashboard->registered(page.key);
    watchdog_.set_phase(page_phase(page.key));
    page_clock_.start();
    dashboard->open_feature(page.key);
    page.open_to_built_ms = elapsed_ms(page_clock_);
    wait_until_settled(index, -1);
}

void Tour::wait_until_settled(std::size_t index, double quiet_since_ms) {
    Dashboard* dashboard = app_.dashboard();
    if (!dashboard) return finish("the dashboard is gone");
    TourPage& page = pages_[index];
    double now = elapsed_ms(page_clock_);
    if (!dashboard->settled()) {
        quiet_since_ms = -1;
    } else if (quiet_since_ms < 0) {
        quiet_since_ms = now;
    }
    bool quiet = quiet_since_ms >= 0 && now - quiet_since_ms >= SETTLE_QUIET_MS;
    if (quiet || now > SETTLE_LIMIT_MS) {
        page.settled = quiet;
        page.settle_ms = quiet ? quiet_since_ms : now;
        capture(index);
        QTimer::singleShot(0, this, &Tour::open_next_page);
        return;
    }
    QTimer::singleShot(SETTLE_POLL_MS, this,
                       [this, index, quiet_since_ms] { wait_until_settled(index, quiet_since_ms); });
}

bool Tour::save_picture(const std::string& name) {
    watchdog_.pause();
    // grab() renders at the window's device pixel ratio: sharp at any scaling.
    QImage picture = app_.grab().toImage();
    bool saved = picture.save(QString::fromStdString((dir_ / name).string()), "PNG");
    watchdog_.resume();
    return saved;
}

void Tour::capture(std::size_t index) {
    TourPage& page = pages_[index];
    page.longest_ui_stall_ms = watchdog_.longest_ms_in(page_phase(page.key));
    char name[64];
    std::snprintf(name, sizeof name, "%02zu-%s.png", index + 1, page.key.c_str());
    if (save_picture(name)) {
        page.picture = name;
    } else {
        page.failed = true;
        if (page.error.empty()) page.error = "the picture could not be saved";
    }
}

nlohmann::ordered_json Tour::report() const {
    nlohmann::ordered_json report;
    report["process_start_to_first_frame_ms"] = first_frame_ms_ ? nlohmann::ordered_json(*first_frame_ms_) : nullptr;
    std::optional<double> sign_in_to_ready;
    if (sign_in_ms_ && dashboard_paint_ms_) sign_in_to_ready = *dashboard_paint_ms_ - *sign_in_ms_;
    report["sign_in_to_dashboard_ready_ms"] = sign_in_to_ready ? nlohmann::ordered_json(*sign_in_to_ready) : nullptr;
    report["startup_trace"] = {{"process_start_to_first_frame", traced_spans(0, first_frame_ms_)},
                               {"sign_in_to_dashboard_ready", traced_spans(sign_in_ms_.value_or(0), dashboard_paint_ms_)}};
    report["pages"] = nlohmann::ordered_json::array();
    for (const auto& page : pages_) {
        report["pages"].push_back({{"key", page.key},
                                   {"registered", page.registered},
                                   {"open_to_built_ms", page.open_to_built_ms},
                                   {"settle_ms", page.settle_ms},
                                   {"longest_ui_stall_ms", page.longest_ui_stall_ms},
                                   {"settled", page.settled},
                                   {"failed", page.failed},
                                   {"error", page.error},
                                   {"picture", page.picture}});
    }
    auto resident = platform::resident_memory_bytes();
    report["resident_memory_bytes"] = resident ? nlohmann::ordered_json(*resident) : nullptr;
    report["longest_ui_stall_ms"] = watchdog_.longest_ms();
    report["longest_ui_stall_during"] = watchdog_.longest_phase();
    report["longest_ui_stall_ms_by_phase"] = watchdog_.longest_by_phase();
    report["device_pixel_ratio"] = app_.window_scaling();
    report["window"] = {{"width", app_.width()}, {"height", app_.height()}};
    if (!failure_.empty()) report["failure"] = failure_;
    return report;
}

void Tour::finish(std::string failure) {
    if (done_) return;
    done_ = true;
    failure_ = std::move(failure);
    bool every_page_opened = failure_.empty();
    for (const auto& page : pages_) every_page_opened = every_page_opened && !page.failed && !page.picture.empty();
    std::ofstream out(dir_ / "timings.json", std::ios::binary | std::ios::trunc);
    out << report().dump(2) << "\n";
    out.close();
    emit finished(every_page_opened && out ? 0 : 1);
}

}  // namespace quarvel::shell
