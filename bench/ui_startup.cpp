// Start-up against a bare Qt window: starts the bare window program built beside
// this one and the app's measurement tour on a fresh simulated PC, several times
// each, and reports the medians of the time from process creation to the first
// frame and their ratio, the app's sign-in to dashboard-ready time, and its
// resident memory after the tour against the bare window's. Both run offscreen
// unless a platform is asked for, and both count their time from the moment this
// program starts them, on the steady clock they share with it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "shell/startup_trace.h"

namespace {

constexpr int RUNS = 3;
constexpr int RUN_LIMIT_MS = 240000;

QProcessEnvironment offscreen_environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("QUARVEL_SIMULATE");
    return env;
}

// Started with the launch moment handed over, read as late as QProcess allows.
void start_timed(QProcess& process, const QString& program, const QStringList& arguments) {
    QProcessEnvironment env = offscreen_environment();
    env.insert(quarvel::shell::STARTUP_LAUNCH_VARIABLE, QString::number(quarvel::shell::steady_clock_ns()));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct BareRun {
    double first_frame_ms = 0;
    double resident_bytes = 0;
};

std::optional<BareRun> bare_window_run() {
    QProcess bare;
    start_timed(bare, BARE_WINDOW_EXE, {});
    if (!bare.waitForFinished(RUN_LIMIT_MS) || bare.exitCode() != 0) return std::nullopt;
    std::istringstream out(bare.readAllStandardOutput().toStdString());
    std::string frame_name, memory_name;
    BareRun run;
    if (out >> frame_name >> run.first_frame_ms >> memory_name >> run.resident_bytes && frame_name == "first_frame_ms") {
        return run;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> app_tour() {
    QTemporaryDir work;
    if (!work.isValid()) return std::nullopt;
    const std::filesystem::path dir = work.path().toStdString();
    QProcess app;
    start_timed(app, QUARVEL_EXE,
                {QString::fromStdString("--simulate=" + (dir / "pc").string()), "--tour",
                 QString::fromStdString((dir / "tour").string())});
    if (!app.waitForFinished(RUN_LIMIT_MS)) return std::nullopt;
    std::ifstream file(dir / "tour" / "timings.json");
    if (!file) return std::nullopt;
    return nlohmann::json::parse(file, nullptr, false);
}

void BM_StartupAgainstBareWindow(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_ui_startup";
    static char* argv[] = {name, nullptr};
    static QCoreApplication loop(argc, argv);
    for (auto _ : state) {
        std::vector<double> bare, bare_memory, app, sign_in, memory;
        for (int run = 0; run < RUNS; ++run) {
            if (auto bare_run = bare_window_run()) {
                bare.push_back(bare_run->first_frame_ms);
                bare_memory.push_back(bare_run->resident_bytes);
            }
            auto tour = app_tour();
            if (!tour || tour->is_discarded()) continue;
            if ((*tour)["process_start_to_first_frame_ms"].is_number()) {
                app.push_back((*tour)["process_start_to_first_frame_ms"].get<double>());
            }
            if ((*tour)["sign_in_to_dashboard_ready_ms"].is_number()) {
                sign_in.push_back((*tour)["sign_in_to_dashboard_ready_ms"].get<double>());
            }
            if ((*tour)["resident_memory_bytes"].is_number()) {
                memory.push_back((*tour)["resident_memory_bytes"].get<double>());
            }
        }
        if (bare.empty() || app.empty()) {
            state.SkipWithError("a run gave no first frame");
            return;
        }
        state.counters["bare_first_frame_ms"] = median(bare);
        state.counters["app_first_frame_ms"] = median(app);
        state.counters["first_frame_ratio"] = median(app) / std::max(median(bare), 1e-3);
        state.counters["sign_in_to_ready_ms"] = median(sign_in);
        state.counters["bare_resident_mb"] = median(bare_memory) / (1024.0 * 1024.0);
        state.counters["app_resident_mb"] = median(memory) / (1024.0 * 1024.0);
        state.counters["resident_memory_ratio"] = median(memory) / std::max(median(bare_memory), 1.0);
    }
}
BENCHMARK(BM_StartupAgainstBareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
