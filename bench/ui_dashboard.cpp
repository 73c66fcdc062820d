// Building the dashboard: the sidebar with every navigation row, the top bar and
// the start page, as the sign-in hands over to it.

#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "shell/dashboard.h"
#include "ui_bench_app.h"

namespace {

using namespace quarvel;

using bench::offscreen_app;

void BM_BuildDashboard(benchmark::State& state) {
    offscreen_app();
    auto pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard(pc->system());
    for (auto _ : state) {
        shell::DashboardSetup setup;
        setup.user = shell::UserNames{"Nova", "nova_01"};
        setup.prefs = {{"remember_settings", false}};
        setup.save_prefs = [](const nlohmann::ordered_json&) { return true; };
        shell::Dashboard dashboard(std::move(setup), nullptr);
        dashboard.resize(1280, 860);
        dashboard.show();
        QApplication::processEvents();  // lay out and paint once
        benchmark::DoNotOptimize(dashboard.active_panel());
    }
}
BENCHMARK(BM_BuildDashboard)->Unit(benchmark::kMillisecond);

void BM_SwitchPage(benchmark::State& state) {
    offscreen_app();
    auto pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard(pc->system());
    shell::DashboardSetup setup;
    setup.prefs = {{"remember_settings", false}};
    shell::Dashboard dashboard(std::move(setup), nullptr);
    dashboard.resize(1280, 860);
    dashboard.show();
    const char* keys[] = {"home", "about"};
    int turn = 0;
    for (auto _ : state) {
        dashboard.open_feature(keys[turn++ % 2]);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SwitchPage)->Unit(benchmark::kMicrosecond);

}  // namespace
