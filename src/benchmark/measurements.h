#pragma once

// (Named measurements.h: a benchmark/benchmark.h here would hide Google Benchmark's
// header of that name from the bench programs.)

// A short, repeatable set of measurements of this PC: background load, timer
// latency, a CPU game-frame loop, SHA-256 throughput on one and on every logical
// processor, memory copy bandwidth and TCP connect time. Every figure is measured
// on std::chrono::steady_clock with real sleeps, never estimated.
//
// The run raises BenchmarkCancelled when it sees its stop flag set; every other
// failure inside a test (a failed random source, say) propagates as the exception
// it is. Nothing is stored here: the caller stores the record it gets back.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_file.h"

namespace quarvel::benchmark {

using store::Json;
using Seconds = std::chrono::duration<double>;

struct Stage {
    std::string_view label;
    double weight;
};

// In run order; the weights add up to 1.0. The last stage's weight is never added:
// the bar jumps from the sum of the others to 1.0 when the run is done.
inline constexpr std::array<Stage, 8> STAGES{{
    {"Measuring background load", 0.10},
    {"Testing system latency", 0.12},
    {"Running game frame test", 0.24},
    {"Testing CPU single-core", 0.14},
    {"Testing CPU multi-core", 0.12},
    {"Testing memory bandwidth", 0.10},
    {"Testing network latency", 0.10},
    {"Finishing up", 0.08},
}};
inline constexpr std::string_view DONE_LABEL = "Done";

// A one-way event: set from the UI thread, polled by the run.
class StopFlag {
public:
    void set() { set_.store(true, std::memory_order_relaxed); }
    bool is_set() const { return set_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> set_{false};
};

class BenchmarkCancelled : public std::runtime_error {
public:
    BenchmarkCancelled() : std::runtime_error("The benchmark was cancelled.") {}
};

// The budgets of one run and where the network test connects. The defaults are the
// product's; tests pass short budgets and a loopback target.
struct RunPlan {
    Seconds background{3.0};
    int latency_samples = 1500;
    Seconds game{6.0};
    int single_runs = 3;
    Seconds single{1.2};
    Seconds multi{3.0};
    std::size_t memory_mb = 256;
    int memory_runs = 5;
    int ping_samples = 8;
    // IPv4 addresses: two public DNS resolvers, which accept TCP on 443 without
    // administrator rights (unlike ICMP).
    std::vector<std::string> ping_targets{"1.1.1.1", "8.8.8.8"};
    std::uint16_t ping_port = 443;
    std::chrono::milliseconds ping_timeout{1500};
    Seconds ping_pause{0.05};
};

// Called on the run's thread with the fraction done (0..1) and the stage label.
using Progress = std::function<void(double fraction, std::string_view stage)>;

// The result record: time, duration, metrics (ping may be null), score, system.
Json run_benchmark(const Progress& progress, const StopFlag& stop, const RunPlan& plan = {});

// ---------------------------------------------------------------- the tests

// idle_cpu (%), processes, ram_used (GB).
Json test_background(const StopFlag& stop, Seconds seconds = Seconds(3.0));
// latency_avg and latency_p99 (ms), lateness of 1 ms sleeps.
Json test_latency(const StopFlag& stop, int samples = 1500);
// fps_avg and fps_low1.
Json test_game_fps(const StopFlag& stop, Seconds seconds = Seconds(6.0));
double test_cpu_single(const StopFlag& stop, int runs = 3, Seconds seconds = Seconds(1.2));  // MB/s
double test_cpu_multi(const StopFlag& stop, Seconds seconds = Seconds(3.0));                 // MB/s
double test_memory(const StopFlag& stop, std::size_t size_mb = 256, int runs = 5);            // GB/s
// Median connect time in ms over every target, nothing when no connect succeeded.
std::optional<double> test_ping(const StopFlag& stop, const RunPlan& plan = {});

// os, cpu, cores and ram (left out when they cannot be read), on_battery.
Json system_info();

// ---------------------------------------------------------------- pieces, shown for their tests

// MB/s of SHA-256 over `block` on the calling thread; a set flag only ends it early.
double hash_throughput(Seconds seconds, std::span<const std::uint8_t> block, const StopFlag& stop);
// One frame of the game test; only its cost matters, the same whatever the seed.
double game_frame(std::int64_t seed, std::span<const std::uint8_t> block);

// The ordinary median; 0.0 for no values.
double median(std::vector<double> values);
// The mean and the sample at floor(n * 0.99) - 1 of the ascending samples, that
// position held to the samples' range; both 0.0 for no samples.
struct LatencyFigures {
    double average = 0.0;
    double p99 = 0.0;
};
LatencyFigures latency_figures(std::vector<double> samples);
// 1 / mean frame time, and 1 / mean of the slowest max(1, n / 100); 0.0 for none.
struct FpsFigures {
    double average = 0.0;
    double low1 = 0.0;
};
FpsFigures fps_figures(std::vector<double> frame_seconds);

// "11" for a Windows build number of 22000 or more, else the version's major part.
std::string os_release(std::string_view os_name, std::string_view os_version);

}  // namespace quarvel::benchmark
