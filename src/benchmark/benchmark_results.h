#pragma once

// What the user sees and keeps of benchmark runs: one score per run, a row-by-row
// before/after comparison that calls run-to-run noise "same", up to three
// highlights, the shared number format, and benchmark.json (baseline, latest
// after-run, short history). Nothing here raises for a damaged file: a member of
// the wrong type reads as absent.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_file.h"

namespace quarvel::benchmark {

using store::Json;

struct MetricInfo {
    std::string_view key;
    std::string_view label;
    std::string_view unit;
    bool higher_is_better;
    int decimals;
};

// The order of comparison rows everywhere.
inline constexpr std::array<MetricInfo, 11> METRICS{{
    {"fps_avg", "Game FPS (CPU test)", "FPS", true, 0},
    {"fps_low1", "1% low FPS", "FPS", true, 0},
    {"latency_avg", "System latency", "ms", false, 3},
    {"latency_p99", "Latency spikes (99th %)", "ms", false, 2},
    {"cpu_single", "CPU single-core", "MB/s", true, 0},
    {"cpu_multi", "CPU multi-core", "MB/s", true, 0},
    {"memory", "Memory bandwidth", "GB/s", true, 1},
    {"idle_cpu", "Background CPU use", "%", false, 1},
    {"processes", "Running processes", "", false, 0},
    {"ram_used", "RAM in use", "GB", false, 1},
    {"ping", "Network latency", "ms", false, 1},
}};
const MetricInfo* find_metric(std::string_view key);

// A change counts only when it passes both thresholds.
struct Noise {
    std::string_view key;
    double relative_pct;
    double absolute;
};
inline constexpr double NOISE_PCT = 3.0;
inline constexpr std::array<Noise, 11> NOISE{{
    {"fps_avg", NOISE_PCT, 0.0},
    {"fps_low1", 6.0, 0.0},
    {"latency_avg", 10.0, 0.03},
    {"latency_p99", 15.0, 0.1},
    {"cpu_single", NOISE_PCT, 0.0},
    {"cpu_multi", NOISE_PCT, 0.0},
    {"memory", NOISE_PCT, 0.0},
    {"idle_cpu", 0.0, 1.5},
    {"processes", 0.0, 3.0},
    {"ram_used", 4.0, 0.15},
    {"ping", 8.0, 1.0},
}};
Noise noise_for(std::string_view key);

struct ScoreReference {
    std::string_view key;
    double reference;
    double weight;
};
// Only these count towards the score; a machine at every reference scores 1000.
inline constexpr std::array<ScoreReference, 6> SCORE_REFERENCE{{
    {"fps_avg", 400.0, 0.25},
    {"fps_low1", 280.0, 0.20},
    {"latency_avg", 0.15, 0.15},
    {"cpu_single", 1200.0, 0.15},
    {"cpu_multi", 8000.0, 0.15},
    {"memory", 15.0, 0.10},
}};
inline constexpr double SCORE_RATIO_CAP = 5.0;
inline constexpr std::size_t HISTORY_LIMIT = 20;
inline constexpr std::size_t HIGHLIGHT_LIMIT = 3;

enum class Verdict { Better, Worse, Same };
std::string_view verdict_word(Verdict verdict);  // "better", "worse", "same"

struct ComparisonRow {
    std::string key;
    std::string label;
    std::string unit;
    int decimals = 0;
    double before = 0.0;
    double after = 0.0;
    double pct = 0.0;  // 0.0 when before is 0
    double diff = 0.0;
    double better_pct = 0.0;
    Verdict verdict = Verdict::Same;
};

// A metric of a record's `metrics`; nothing when it is missing, null or no number.
std::optional<double> metric_value(const Json& record, std::string_view key);
// The record's `score`, 0 when it is missing or no number.
long long record_score(const Json& record);

// Metrics that are missing, null, 0 or no number are skipped; 0 when none counted.
long long overall_score(const Json& metrics);
// One row per metric present in both, in METRICS order.
std::vector<ComparisonRow> compare(const Json& before, const Json& after);
// `decimals` decimals, thousands grouped with a blank, then the unit ("%" joined).
std::string fmt_value(double value, std::string_view unit, int decimals);
// At most three texts for the rows that got better, most telling first.
std::vector<std::string> headline(const std::vector<ComparisonRow>& rows);
// "+" or the minus sign, then the rounded percentage: "+5%", "−12%".
std::string signed_pct(double pct);

// ---------------------------------------------------------------- benchmark.json

std::filesystem::path data_file();
// The file's object with every member of the wrong type left out (`history` not a
// list, `baseline` or `latest` not an object, a metric not a number); an empty
// object when the file is missing, unreadable or not an object.
Json load_data();
// Cuts `history` to its last HISTORY_LIMIT entries (changing the caller's map) and
// replaces the file through a temporary file and a rename.
bool save_data(Json& data);

struct StoreOutcome {
    Json data;         // the map as saved (or as it would have been)
    bool saved = false;
};
// "before" sets `baseline` and drops `latest`; any other kind sets `latest`. Both
// append a history entry that starts with `kind`.
StoreOutcome store_result(std::string_view kind, const Json& result);

}  // namespace quarvel::benchmark
