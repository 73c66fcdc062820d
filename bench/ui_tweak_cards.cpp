// The General tweaks page: building its 33 cards, and one keystroke in its search
// box (filter the catalog, hide what no longer matches, place what does).

#include <benchmark/benchmark.h>

#include "pages/general_tweaks_page.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "shell/dashboard.h"
#include "shell/page_panel.h"
#include "ui_bench_app.h"

namespace {

using namespace quarvel;

using bench::offscreen_app;

// A dashboard on the simulated PC holding only the General tweaks page.
struct Bench {
    Bench() : pc(platform::sim::SimPc::create()), guard(pc->system()) {
        offscreen_app();
        shell::DashboardSetup setup;
        pages::add_general_tweaks_page(setup.parts);
        setup.prefs = {{"remember_settings", false}};
        setup.save_prefs = [](const nlohmann::ordered_json&) { return true; };
        dash = std::make_unique<shell::Dashboard>(std::move(setup), nullptr);
        dash->resize(1280, 860);
        dash->show();
    }
    ~Bench() {
        while (!dash->settled()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    pages::GeneralTweaksPage& page() { return dash->state<pages::GeneralTweaksPage>("general_tweaks"); }

    // The page with every card built, its layout settled.
    void build_all() {
        page().render();
        page().build_cards_chunk(page().model().build_token(), page().model().total());
        dash->active_panel()->body()->layout()->activate();
    }

    std::shared_ptr<platform::sim::SimPc> pc;
    platform::ScopedSystem guard;
    std::unique_ptr<shell::Dashboard> dash;
};

void BM_BuildTweakCards(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        bench.build_all();
        state.PauseTiming();
        delete bench.dash->active_panel();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildTweakCards)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    Bench bench;
    bench.build_all();
    // Typing "ex" and taking it back: each step is one keystroke's work.
    const char* steps[] = {"e", "ex", "e", ""};
    std::size_t step = 0;
    for (auto _ : state) {
        bench.page().set_search(steps[step++ % 4]);
        bench.dash->active_panel()->body()->layout()->activate();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
