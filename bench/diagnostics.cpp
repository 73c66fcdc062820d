// One tick of Home's live chart (the cheap reading it takes every 1.5 s on a
// worker) and one full PC scan report on the simulated gaming PC, whose clock makes
// the blocking processor windows return at once: what is left is the readings, the
// checks and the temp-folder walk.

#include <benchmark/benchmark.h>

#include "diagnostics/pc_scan.h"
#include "diagnostics/system_tools.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace {

using namespace quarvel;

void BM_LiveSample(benchmark::State& state) {
    auto pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard(pc->system());
    diagnostics::LiveSampler sampler;
    for (auto _ : state) benchmark::DoNotOptimize(sampler.sample());
}
BENCHMARK(BM_LiveSample);

void BM_FullScanReport(benchmark::State& state) {
    auto pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard(pc->system());
    for (auto _ : state) {
        const diagnostics::ScanReport report = diagnostics::collect_scan_report();
        benchmark::DoNotOptimize(diagnostics::build_scan_checks(report, {}));
    }
}
BENCHMARK(BM_FullScanReport)->Unit(benchmark::kMillisecond);

}  // namespace
