// The Debloating page over 500 installed applications: one keystroke in its search
// box (filter and sort the scan, hand the rows to the list, fit its height, paint
// the rows on screen).

#include <benchmark/benchmark.h>

#include <string>

#include "pages/debloat_list.h"
#include "pages/debloat_page.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "shell/dashboard.h"
#include "shell/page_panel.h"
#include "ui_bench_app.h"

namespace {

using namespace quarvel;

using bench::offscreen_app;

constexpr int APP_COUNT = 500;

// A machine with APP_COUNT desktop programs from a dozen publishers.
std::shared_ptr<platform::sim::SimPc> crowded_pc() {
    auto pc = platform::sim::SimPc::create({.default_machine = false});
    const char* publishers[] = {"Valve", "Microsoft Corporation", "Ubisoft", "NVIDIA Corporation", "Razer Inc.",
                                "Logitech", "Adobe", "Mozilla", "Epic Games, Inc.", "Corsair", "Riot Games", "EA"};
    for (int i = 0; i < APP_COUNT; ++i) {
        const std::string key = std::string(R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Program )") +
                                std::to_string(i);
        const std::string publisher = publishers[i % std::size(publishers)];
        pc->set_value(platform::Hive::HKLM, key, "DisplayName", platform::RegType::Sz,
                      publisher + " Tool " + std::to_string(i));
        pc->set_value(platform::Hive::HKLM, key, "Publisher", platform::RegType::Sz, publisher);
        pc->set_value(platform::Hive::HKLM, key, "UninstallString", platform::RegType::Sz,
                      "uninstall-" + std::to_string(i) + ".exe");
        pc->set_value(platform::Hive::HKLM, key, "EstimatedSize", platform::RegType::Dword,
                      std::uint64_t(1024 * (i % 97 + 1)));
    }
    return pc;
}

struct Bench {
    Bench() : pc(crowded_pc()), guard(pc->system()) {
        offscreen_app();
        shell::DashboardSetup setup;
        pages::add_debloating_page(setup.parts);
        setup.prefs = {{"remember_settings", false}};
        setup.save_prefs = [](const nlohmann::ordered_json&) { return true; };
        dash = std::make_unique<shell::Dashboard>(std::move(setup), nullptr);
        dash->resize(1280, 860);
        dash->show();
        dash->open_feature(pages::DEBLOATING_PAGE);
        page().start_scan();
        while (page().model().scanning) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ~Bench() {
        while (!dash->settled()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    pages::DebloatPage& page() { return dash->state<pages::DebloatPage>(pages::DEBLOATING_PAGE); }

    std::shared_ptr<platform::sim::SimPc> pc;
    platform::ScopedSystem guard;
    std::unique_ptr<shell::Dashboard> dash;
};

void BM_DebloatSearchKeystroke(benchmark::State& state) {
    Bench bench;
    auto* list = bench.dash->findChild<pages::AppListView*>("debloat_list");
    // Typing "to" and taking it back: each step is one keystroke's work.
    const char* steps[] = {"t", "to", "t", ""};
    std::size_t step = 0;
    for (auto _ : state) {
        bench.page().set_search(steps[step++ % 4]);
        bench.dash->active_panel()->body()->layout()->activate();
        list->viewport()->repaint();
    }
    state.counters["apps"] = static_cast<double>(bench.page().model().apps().size());
}
BENCHMARK(BM_DebloatSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
