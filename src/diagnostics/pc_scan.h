#pragma once

// The logic behind the PC Scan page and Home's health card: the health score, the
// full scan report, Windows' System File Checker (run, progress, cancel, decoding
// and verdict), the checks the page shows and the report it copies. Data in, data
// out, apart from the report's readings and the file check's run.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "diagnostics/system_tools.h"

namespace quarvel::diagnostics {

// ---------------------------------------------------------------- score

struct HealthScore {
    int score = 100;
    std::string label;          // "Excellent", "Good", "Fair", "Needs attention"
    Status tone = Status::Ok;   // the colour the label is shown in
};

HealthScore score_from_statuses(const std::vector<Status>& statuses);
HealthScore score_from_results(const std::vector<ScanResult>& results);

// ---------------------------------------------------------------- folder size

struct FolderSize {
    std::uint64_t bytes = 0;
    bool complete = true;  // false: the walk stopped at its time budget
};

inline constexpr std::chrono::milliseconds TEMP_WALK_BUDGET{3000};

// Sizes every file below `root`, never following a link (nor counting one). The
// budget is checked between folders, so one huge folder can overrun it a little.
FolderSize dir_size(const std::filesystem::path& root, std::chrono::milliseconds budget = TEMP_WALK_BUDGET);

// ---------------------------------------------------------------- report

// A reading that failed is simply absent.
struct ScanReport {
    std::chrono::system_clock::time_point time;  // when collection began
    std::vector<ScanResult> results;             // empty when the basic checks failed
    std::optional<SystemInfo> info;
    std::optional<double> uptime_s;
    std::optional<FolderSize> temp;
    std::optional<int> startup_count;            // enabled startup entries
};

// Blocking (about a second plus the temp walk): for a worker thread.
ScanReport collect_scan_report();

// ---------------------------------------------------------------- file check

struct SfcOutcome {
    Status status = Status::Ok;
    std::string message;

    friend bool operator==(const SfcOutcome&, const SfcOutcome&) = default;
};

// The checker writes UTF-16 (little-endian, often with a BOM) to a pipe, but may
// write UTF-8 too: bytes holding a zero byte are UTF-16. Undecodable parts drop out.
std::string decode_sfc_output(std::string_view bytes);
// The last "<1-3 digits> %" in the text, at most 100.
std::optional<int> last_percent(std::string_view text);
SfcOutcome classify_sfc(std::string_view text, std::optional<int> exit_code, bool cancelled);

struct SfcState {
    bool running = false;
    int percent = 0;
    std::optional<SfcOutcome> result;  // also the "Skipped" outcomes
    bool cancel = false;               // the user asked to cancel
    std::chrono::system_clock::time_point started{};
    double duration_s = 0.0;           // 0 until the check ends
};

// One file check at a time, on a thread of its own, for the dashboard's life: a
// running check survives its page. Its fields are read and written under one lock,
// and the outcome is always set before `running` clears.
class SfcRun {
public:
    SfcRun() = default;
    // Stops a running check and waits for it to end.
    ~SfcRun();
    SfcRun(const SfcRun&) = delete;
    SfcRun& operator=(const SfcRun&) = delete;

    // Does nothing while a check runs. Off Windows or without administrator rights
    // it records a "Skipped" outcome and starts nothing.
    void start();
    // Asks the running check to stop; it ends with the "cancelled" outcome.
    void cancel();
    SfcState state() const;

private:
    void run(std::stop_token stop);
    void finish(SfcOutcome outcome);

    mutable std::mutex lock_;
    SfcState state_;
    std::jthread thread_;
};

// ---------------------------------------------------------------- shared basic scan

// The basic checks shared by every asker: a scan no older than `max_age` is served
// at once, one scan runs at a time, and the askers who waited for it are served in
// the order they asked. A failed scan serves nothing and stores nothing. UI thread.
class SharedScan {
public:
    using Results = std::optional<std::vector<ScanResult>>;
    using Callback = std::function<void(const Results&)>;
    // Runs the basic checks off the UI thread and hands their results (or nothing)
    // back to `deliver` on the UI thread.
    using Runner = std::function<void(std::function<void(Results)> deliver)>;
    using Now = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::chrono::seconds MAX_AGE{30};

    SharedScan(Runner runner, Now now);

    void with_results(Callback callback, std::chrono::seconds max_age = MAX_AGE);
    // The newest results of any age, for a card to show before it asks.
    Results cached() const;
    // Results that another scan (the full one) produced: they serve the next askers.
    void store(std::vector<ScanResult> results);
    bool running() const { return running_; }

private:
    void delivered(Results results);

    Runner runner_;
    Now now_;
    std::optional<std::pair<std::chrono::system_clock::time_point, std::vector<ScanResult>>> scan_;
    std::vector<Callback> waiters_;
    bool running_ = false;
};

// ---------------------------------------------------------------- checks and report text

struct CheckAction {
    std::string label;
    std::string page;  // the page key it opens
};

struct Check {
    std::string title;
    Status status = Status::Ok;
    std::string detail;
    std::string note;               // advice or extra facts; may be empty
    std::optional<double> usage;    // fill of a usage bar, 0..1
    std::optional<CheckAction> action;
};

std::vector<Check> build_scan_checks(const ScanReport& report, const SfcState& sfc);
HealthScore score_from_checks(const std::vector<Check>& checks);

// "mm:ss" of the whole seconds; minutes may pass 99.
std::string clock_text(double seconds);

// The plain-text report; `when` is the scan's local time.
std::string scan_report_text(const std::vector<Check>& checks, int score, const std::tm& when, double duration_s);

}  // namespace quarvel::diagnostics
