#include "benchmark/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <thread>

#include "benchmark/benchmark_results.h"
#include "benchmark/blake2b.h"
#include "platform/crypto.h"
#include "platform/local_time.h"
#include "platform/metrics.h"
#include "platform/net.h"
#include "platform/platform.h"
#include "platform/precise_sleep.h"
#include "platform/text.h"

namespace quarvel::benchmark {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double MIB = 1024.0 * 1024.0;
constexpr double GIB = MIB * 1024.0;
constexpr std::size_t GAME_BLOCK = 98'304;
constexpr std::size_t SINGLE_BLOCK = 1'048'576;
constexpr std::size_t MULTI_BLOCK = 4'194'304;
constexpr std::size_t MEMORY_FALLBACK_MB = 64;
constexpr int LATENCY_CHECK_EVERY = 100;
constexpr int FRAME_CHECK_EVERY = 50;
constexpr int WARM_UP_FRAMES = 30;
constexpr auto BACKGROUND_STEP = std::chrono::milliseconds(100);

// Results the optimiser must treat as used, so no measured work is dropped.
std::atomic<std::uint64_t> g_sink{0};
void keep(std::uint64_t value) { g_sink.fetch_xor(value, std::memory_order_relaxed); }

void check(const StopFlag& stop) {
    if (stop.is_set()) throw BenchmarkCancelled();
}

double seconds_since(Clock::time_point start) { return Seconds(Clock::now() - start).count(); }

std::vector<std::uint8_t> random_block(std::size_t size) {
    auto bytes = platform::random_bytes(size);
    if (!bytes) throw std::runtime_error("The system's random source failed.");
    return std::move(*bytes);
}

// Sleeps in steps short enough to notice the flag within one step.
void wait_watching(const StopFlag& stop, Seconds total) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(total);
    while (Clock::now() < end) {
        check(stop);
        std::this_thread::sleep_for(std::min<Clock::duration>(BACKGROUND_STEP, end - Clock::now()));
    }
}

double round1(double value) { return std::round(value * 10.0) / 10.0; }

std::string iso_local(std::chrono::system_clock::time_point moment) {
    const std::tm t = platform::local_time(moment);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

void merge(Json& into, const Json& from) {
    for (const auto& [key, value] : from.items()) into[key] = value;
}

}  // namespace

// ---------------------------------------------------------------- statistics

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

LatencyFigures latency_figures(std::vector<double> samples) {
    if (samples.empty()) return {};
    std::sort(samples.begin(), samples.end());
    const double sum = std::accumulate(samples.begin(), samples.end(), 0.0);
    // floor(n * 0.99) - 1 is -1 for a single sample: hold it to the samples' range.
    const auto wanted = static_cast<std::ptrdiff_t>(std::floor(static_cast<double>(samples.size()) * 0.99)) - 1;
    const auto position = std::clamp<std::ptrdiff_t>(wanted, 0, static_cast<std::ptrdiff_t>(samples.size()) - 1);
    return {sum / static_cast<double>(samples.size()), samples[static_cast<std::size_t>(position)]};
}

FpsFigures fps_figures(std::vector<double> frame_seconds) {
    if (frame_seconds.empty()) return {};
    const double mean =
        std::accumulate(frame_seconds.begin(), frame_seconds.end(), 0.0) / static_cast<double>(frame_seconds.size());
    std::sort(frame_seconds.begin(), frame_seconds.end(), std::greater<>());
    const std::size_t slowest = std::max<std::size_t>(1, frame_seconds.size() / 100);
    const double slow_mean =
        std::accumulate(frame_seconds.begin(), frame_seconds.begin() + static_cast<std::ptrdiff_t>(slowest), 0.0) /
        static_cast<double>(slowest);
    const auto rate = [](double seconds) { return seconds > 0.0 ? 1.0 / seconds : 0.0; };
    return {rate(mean), rate(slow_mean)};
}

// ---------------------------------------------------------------- workloads

double hash_throughput(Seconds seconds, std::span<const std::uint8_t> block, const StopFlag& stop) {
    const std::string_view data(reinterpret_cast<const char*>(block.data()), block.size());
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(seconds);
    double bytes = 0.0;
    while (Clock::now() < end && !stop.is_set()) {
        keep(platform::sha256(data)[0]);
        bytes += static_cast<double>(block.size());
    }
    // Time past the end is not counted: the figure covers the planned budget at most.
    const double left = std::max(0.0, Seconds(end - Clock::now()).count());
    const double elapsed = seconds.count() - left;
    return bytes / MIB / std::max(elapsed, 1e-6);
}

double game_frame(std::int64_t seed, std::span<const std::uint8_t> block) {
    double x = static_cast<double>(((seed % 97) + 97) % 97) + 0.5;
    double acc = 0.0;
    for (int i = 0; i < 20'000; ++i) {
        x = std::fmod(x * 1.000173 + i, 1009.0);
        acc += x * 0.5 - std::floor(x / 7.0);
    }
    keep(blake2b(block, 16)[0]);
    return acc;
}

// ---------------------------------------------------------------- the tests

Json test_background(const StopFlag& stop, Seconds seconds) {
    auto sampler = platform::metrics().cpu_sampler();
    sampler->since_last();  // the baseline; its value is meaningless
    wait_watching(stop, seconds);
    Json out;
    out["idle_cpu"] = std::clamp(sampler->since_last(), 0.0, 100.0);
    out["processes"] = static_cast<double>(platform::metrics().process_ids().size());
    const auto memory = platform::metrics().memory();
    out["ram_used"] = memory ? static_cast<double>(memory->total - memory->available) / GIB : 0.0;
    return out;
}

Json test_latency(const StopFlag& stop, int samples) {
    std::vector<double> lateness;
    lateness.reserve(static_cast<std::size_t>(std::max(samples, 0)));
    for (int i = 0; i < samples; ++i) {
        if (i % LATENCY_CHECK_EVERY == 0) check(stop);
        const auto start = Clock::now();
        platform::precise_sleep(std::chrono::milliseconds(1));
        lateness.push_back(std::max(0.0, seconds_since(start) * 1000.0 - 1.0));
    }
    const LatencyFigures figures = latency_figures(std::move(lateness));
    return {{"latency_avg", figures.average}, {"latency_p99", figures.p99}};
}

Json test_game_fps(const StopFlag& stop, Seconds seconds) {
    const std::vector<std::uint8_t> block = random_block(GAME_BLOCK);
    double acc = 0.0;
    for (int seed = 0; seed < WARM_UP_FRAMES; ++seed) acc += game_frame(seed, block);
    std::vector<double> frames;
    auto last = Clock::now();
    const auto end = last + std::chrono::duration_cast<Clock::duration>(seconds);
    for (std::int64_t i = 0; last < end; ++i) {
        if (i % FRAME_CHECK_EVERY == 0) check(stop);
        acc += game_frame(i, block);
        const auto now = Clock::now();
        frames.push_back(Seconds(now - last).count());
        last = now;
    }
    keep(static_cast<std::uint64_t>(acc));
    const FpsFigures figures = fps_figures(std::move(frames));
    return {{"fps_avg", figures.average}, {"fps_low1", figures.low1}};
}

double test_cpu_single(const StopFlag& stop, int runs, Seconds seconds) {
    const std::vector<std::uint8_t> block = random_block(SINGLE_BLOCK);
    std::vector<double> speeds;
    for (int run = 0; run < runs; ++run) speeds.push_back(hash_throughput(seconds, block, stop));
    return median(std::move(speeds));
}

double test_cpu_multi(const StopFlag& stop, Seconds seconds) {
    int threads = platform::metrics().cores().logical;
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    threads = std::max(threads, 1);
    const std::vector<std::uint8_t> block = random_block(MULTI_BLOCK);
    std::mutex lock;
    std::vector<double> speeds;
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                const double speed = hash_throughput(seconds, block, stop);
                std::lock_guard guard(lock);
                speeds.push_back(speed);
            });
        }
    }
    return std::accumulate(speeds.begin(), speeds.end(), 0.0);
}

double test_memory(const StopFlag& stop, std::size_t size_mb, int runs) {
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> target;
    try {
        source.assign(size_mb << 20, 0);
        target.assign(size_mb << 20, 0);
    } catch (const std::bad_alloc&) {
        // A rate stays comparable with smaller buffers.
        source.clear();
        target.clear();
        source.shrink_to_fit();
        target.shrink_to_fit();
        size_mb = std::min(size_mb, MEMORY_FALLBACK_MB);
        source.assign(size_mb << 20, 0);
        target.assign(size_mb << 20, 0);
    }
    const std::size_t bytes = source.size();
    if (bytes == 0) return 0.0;
    std::memcpy(target.data(), source.data(), bytes);
    std::vector<double> speeds;
    for (int run = 0; run < runs; ++run) {
        check(stop);
        source[static_cast<std::size_t>(run) % bytes] = static_cast<std::uint8_t>(run);
        const auto start = Clock::now();
        std::memcpy(target.data(), source.data(), bytes);
        const double seconds = seconds_since(start);
        keep(target[static_cast<std::size_t>(run) % bytes]);
        speeds.push_back(2.0 * static_cast<double>(size_mb) / 1024.0 / std::max(seconds, 1e-9));
    }
    return median(std::move(speeds));
}

std::optional<double> test_ping(const StopFlag& stop, const RunPlan& plan) {
    std::vector<double> times;
    for (const std::string& target : plan.ping_targets) {
        for (int attempt = 0; attempt < plan.ping_samples; ++attempt) {
            check(stop);
            const auto start = Clock::now();
            if (platform::tcp_connect(target, plan.ping_port, plan.ping_timeout)) {
                times.push_back(seconds_since(start) * 1000.0);
            }
            std::this_thread::sleep_for(plan.ping_pause);
        }
    }
    if (times.empty()) return std::nullopt;
    return median(std::move(times));
}

// ---------------------------------------------------------------- system description

std::string os_release(std::string_view os_name, std::string_view os_version) {
    const std::size_t dot = os_version.find('.');
    const std::string major(os_version.substr(0, dot));
    if (os_name == "Windows" && major == "10") {
        const std::size_t build_at = os_version.rfind('.');
        if (build_at != std::string_view::npos && build_at != dot) {
            const std::string build(os_version.substr(build_at + 1));
            if (build.size() >= 5 && std::all_of(build.begin(), build.end(), platform::is_ascii_digit) &&
                std::stoul(build) >= 22000) {
                return "11";
            }
        }
    }
    return major;
}

Json system_info() {
    platform::Metrics& metrics = platform::metrics();
    const platform::OsIdentity os = metrics.os_identity();
    Json info;
    info["os"] = platform::trim(os.os_name + " " + os_release(os.os_name, os.os_version));

    std::string cpu;
    const auto named = platform::reg_read(platform::Hive::HKLM, R"(HARDWARE\DESCRIPTION\System\CentralProcessor\0)",
                                          "ProcessorNameString");
    if (named && std::holds_alternative<std::string>(*named)) cpu = platform::trim(std::get<std::string>(*named));
    if (cpu.empty()) cpu = platform::trim(os.cpu_name);
    info["cpu"] = cpu;

    const platform::CoreCounts cores = metrics.cores();
    if (cores.logical > 0) {
        // The physical count is "?" where the platform tells only the logical one.
        const std::string physical = cores.physical > 0 ? std::to_string(cores.physical) : "?";
        if (const auto memory = metrics.memory(); memory && memory->total > 0) {
            info["cores"] = physical + "C/" + std::to_string(cores.logical) + "T";
            info["ram"] = platform::fixed_decimals(static_cast<double>(memory->total) / GIB, 0) + " GB";
        }
    }
    const auto battery = metrics.battery();
    info["on_battery"] = battery.has_value() && !battery->plugged;
    return info;
}

// ---------------------------------------------------------------- the run

Json run_benchmark(const Progress& progress, const StopFlag& stop, const RunPlan& plan) {
    const auto started = Clock::now();
    const std::vector<std::function<Json()>> tests{
        [&] { return test_background(stop, plan.background); },
        [&] { return test_latency(stop, plan.latency_samples); },
        [&] { return test_game_fps(stop, plan.game); },
        [&] { return Json{{"cpu_single", test_cpu_single(stop, plan.single_runs, plan.single)}}; },
        [&] { return Json{{"cpu_multi", test_cpu_multi(stop, plan.multi)}}; },
        [&] { return Json{{"memory", test_memory(stop, plan.memory_mb, plan.memory_runs)}}; },
        [&] {
            const auto ping = test_ping(stop, plan);
            return Json{{"ping", ping ? Json(*ping) : Json(nullptr)}};
        },
    };
    double done = 0.0;
    Json metrics = Json::object();
    for (std::size_t i = 0; i < tests.size(); ++i) {
        progress(done, STAGES[i].label);
        merge(metrics, tests[i]());
        done += STAGES[i].weight;
        progress(std::min(done, 1.0), STAGES[i].label);
    }
    progress(done, STAGES.back().label);
    Json record;
    record["time"] = iso_local(std::chrono::system_clock::now());
    record["duration"] = round1(seconds_since(started));
    record["metrics"] = metrics;
    record["score"] = overall_score(metrics);
    record["system"] = system_info();
    progress(1.0, DONE_LABEL);
    return record;
}

}  // namespace quarvel::benchmark
