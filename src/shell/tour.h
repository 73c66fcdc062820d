#pragma once

// The program's own measurement mode (--tour DIR): on the simulated PC it goes
// through the splash and the sign-in by itself, opens every page of the navigation
// in turn, waits until the page's background work has settled, saves a picture of
// the window for each page in DIR and writes DIR/timings.json, with the longest
// time the UI thread was held up, overall and on each page. It finishes with 0
// when every page opened and 1 otherwise.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace quarvel::shell {

class QuarvelApp;
class Dashboard;
enum class ScreenKind;

// The longest time the UI thread was kept from its event loop: a precise timer
// beats every few milliseconds and each late beat is a stall.
class StallWatchdog : public QObject {
    Q_OBJECT
public:
    explicit StallWatchdog(QObject* parent = nullptr);
    void set_phase(std::string phase) { phase_ = std::move(phase); }
    // Time the caller itself holds the thread for (taking a picture) is not counted.
    void pause();
    void resume();
    double longest_ms() const { return longest_ms_; }
    const std::string& longest_phase() const { return longest_phase_; }
    // The longest stall while `phase` was set; 0 when none was seen.
    double longest_ms_in(const std::string& phase) const;
    const std::map<std::string, double>& longest_by_phase() const { return longest_by_phase_; }

private:
    void beat();

    QTimer timer_;
    QElapsedTimer since_beat_;
    bool paused_ = false;
    double longest_ms_ = 0;
    std::string phase_ = "start";
    std::string longest_phase_;
    std::map<std::string, double> longest_by_phase_;
};

struct TourPage {
    std::string key;
    bool registered = false;
    double open_to_built_ms = 0;
    double settle_ms = 0;
    double longest_ui_stall_ms = 0;
    bool settled = false;
    bool failed = false;
    std::string error;
    std::string picture;
};

// "--tour DIR" or "--tour=DIR" among the arguments.
std::optional<std::filesystem::path> tour_dir(const std::vector<std::string>& args);

class Tour : public QObject {
    Q_OBJECT
public:
    Tour(QuarvelApp& app, std::filesystem::path dir);

    // The report as written to timings.json.
    nlohmann::ordered_json report() const;

signals:
    void finished(int exit_code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_screen(ScreenKind kind, QWidget* screen);
    void open_next_page();
    void wait_until_settled(std::size_t index, double quiet_since_ms);
    void capture(std::size_t index);
    bool save_picture(const std::string& name);
    void finish(std::string failure = {});
    // Times the paint that starts at `start_ms` until the event loop is back.
    void trace_paint(std::string name, double start_ms);

    QuarvelApp& app_;
    std::filesystem::path dir_;
    StallWatchdog watchdog_;
    // Times on the start-up trace's clock (since the process was created).
    std::optional<double> first_frame_ms_;
    std::optional<double> sign_in_ms_;
    bool awaiting_dashboard_paint_ = false;
    std::optional<double> dashboard_paint_ms_;
    QElapsedTimer page_clock_;
    std::vector<TourPage> pages_;
    std::size_t next_page_ = 0;
    std::string failure_;
    bool done_ = false;
};

}  // namespace quarvel::shell
