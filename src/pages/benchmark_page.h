#pragma once

// The Benchmark page: a before run, the user's tweaks, an after run, then the
// comparison with its result card to save and its text to copy. A run belongs to
// the dashboard: it goes on when the page is left and redraws the page when it
// ends, if the page is on view. Rebuilt on every visit, from benchmark.json.

#include <functional>

#include "benchmark/measurements.h"
#include "shell/page_registry.h"

namespace quarvel::pages {

// Registers benchmark.
void add_benchmark_page(shell::DashboardParts& parts);

// What a run does; the product's runs run_benchmark. Called on a worker thread.
using BenchmarkRunner = std::function<store::Json(const benchmark::Progress&, const benchmark::StopFlag&)>;

// Puts `runner` in place of the real run while it lives (tests).
class ScopedBenchmarkRunner {
public:
    explicit ScopedBenchmarkRunner(BenchmarkRunner runner);
    ~ScopedBenchmarkRunner();
    ScopedBenchmarkRunner(const ScopedBenchmarkRunner&) = delete;
    ScopedBenchmarkRunner& operator=(const ScopedBenchmarkRunner&) = delete;

private:
    BenchmarkRunner previous_;
};

}  // namespace quarvel::pages
