// One load-change-save of the applied-state record, with the atomic replace,
// as every apply and revert of a page does it.

#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "store/app_settings.h"

namespace {

using namespace quarvel;

void BM_MarkApplied(benchmark::State& state) {
    auto pc = platform::sim::SimPc::create({.default_machine = false});
    platform::ScopedSystem guard(pc->system());
    for (int i = 0; i < state.range(0); ++i) store::mark_applied("tweak:existing_" + std::to_string(i));
    bool flip = false;
    for (auto _ : state) {
        if (flip) {
            store::mark_reverted("tweak:disable_game_dvr");
        } else {
            store::mark_applied("tweak:disable_game_dvr");
        }
        flip = !flip;
    }
}
BENCHMARK(BM_MarkApplied)->Arg(0)->Arg(60);

void BM_LoadPrefs(benchmark::State& state) {
    auto pc = platform::sim::SimPc::create({.default_machine = false});
    platform::ScopedSystem guard(pc->system());
    store::save_prefs(store::default_prefs());
    for (auto _ : state) benchmark::DoNotOptimize(store::load_prefs());
}
BENCHMARK(BM_LoadPrefs);

}  // namespace
