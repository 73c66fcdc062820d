#pragma once

// The Benchmark page without widgets: which screen shows, the run state a worker
// shares with the UI, and every text and colour the screens draw from the stored
// runs.

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/measurements.h"
#include "benchmark/benchmark_results.h"
#include "pages/toggle_look.h"
#include "store/json_file.h"

namespace quarvel::pages {

using store::Json;

inline constexpr std::string_view BENCHMARK_PAGE = "benchmark";
inline constexpr std::string_view BENCH_FAILED = "The test failed to run.";
inline constexpr std::string_view BENCH_CANCELLING = "Cancelling...";
inline constexpr std::string_view BENCH_STARTING = "Starting...";

enum class BenchScreen { Intro, Waiting, Running, Result };
// Running while a run goes; otherwise from the file: result with a baseline and a
// latest, waiting with a baseline alone, intro without.
BenchScreen choose_bench_screen(bool running, const Json& data);

// What the run's worker and the UI share. Fraction and stage change together under
// the lock, so a reader never sees one stage's fraction with another's label.
class BenchRun {
public:
    struct Progress {
        double fraction = 0.0;
        std::string stage;
    };
    struct Snapshot {
        bool running = false;
        std::string kind;  // "before" or "after"
        Progress progress;
        bool cancelling = false;
        std::optional<std::string> error;
    };

    // False when a run is going already; else the run is marked started with a fresh flag.
    bool start(std::string_view kind);
    void report(double fraction, std::string_view stage);
    void cancel();
    // The end of the run (on the UI thread); an error stays shown until the next start.
    void finish(std::optional<std::string> error);

    Snapshot snapshot() const;
    // The run's flag, held by its worker.
    std::shared_ptr<benchmark::StopFlag> stop_flag() const;

private:
    mutable std::mutex lock_;
    Snapshot state_;
    std::shared_ptr<benchmark::StopFlag> stop_;
};

// The stage line under "Running ... test...": "Cancelling..." once the flag is set.
std::string running_stage_text(const BenchRun::Snapshot& run);
std::string running_title(std::string_view kind);
std::string percent_text(double fraction);

// ---------------------------------------------------------------- stored runs

// "31 Jan 2025, 14:05", empty when the time does not parse.
std::string bench_when(const Json& result);

struct SummaryCell {
    std::string label;
    std::string value;  // "n/a" when missing or null
};
inline constexpr std::array<std::string_view, 6> SUMMARY_METRICS{
    "fps_avg", "fps_low1", "latency_avg", "idle_cpu", "processes", "ping",
};
std::vector<SummaryCell> summary_cells(const Json& result);
std::string saved_line(const Json& baseline);  // "{when}  ·  Quarvel Score {score}"

// One line of "All measurements".
struct MeasurementLine {
    std::string label;
    std::string values;  // "{before}  →  {after}"
    std::string badge;   // "no change", "+5%", "−12%"
    std::string color;
};
std::vector<MeasurementLine> measurement_lines(const Json& baseline, const Json& latest);

struct ResultTexts {
    std::string highlights;  // joined, or the no-change sentence
    std::string highlights_color;
    std::string score;       // "Quarvel Score 900 → 950"
    std::string before_when;
    std::string after_when;
};
ResultTexts result_texts(const Json& baseline, const Json& latest);

// ---------------------------------------------------------------- finishing, saving

// The log entry of a finished run: its score, and a failed save said as such.
struct FinishedEntry {
    std::string message;
    bool ok = true;
};
FinishedEntry finished_entry(std::string_view kind, const Json& record, bool saved);
// The error line of a run whose save failed.
inline constexpr std::string_view BENCH_SAVE_FAILED = "The result couldn't be saved to benchmark.json.";

// "Quarvel-benchmark-YYYYMMDD.png" for a local date.
std::string card_file_name(int year, int month, int day);
// Desktop under the home folder when it exists, else the home folder.
std::filesystem::path card_save_folder(const std::filesystem::path& home);
StatusLine saved_card_status(const std::filesystem::path& path);
StatusLine unsaved_card_status(std::string_view error);
StatusLine copied_status();

}  // namespace quarvel::pages
