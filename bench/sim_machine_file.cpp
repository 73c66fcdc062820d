// One registry write on a persistent simulated PC (the default machine): the save
// under the machine file's lock, with its re-read and merge, that every change
// of simulate mode costs; and a read through the seam, which first checks whether
// another process saved.

#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace {

using namespace quarvel;
using platform::Hive;

std::shared_ptr<platform::sim::SimPc> persistent_machine() {
    const auto scratch = platform::sim::SimPc::create({.default_machine = false});
    // The scratch machine's folder goes with it; the persistent one lives beside it.
    const auto dir = scratch->dir().parent_path() / (scratch->dir().filename().string() + "-bench");
    return platform::sim::SimPc::create({.dir = dir, .persistent = true});
}

void BM_SimulatedWrite(benchmark::State& state) {
    const auto pc = persistent_machine();
    platform::ScopedSystem guard(pc->system());
    std::uint64_t value = 0;
    for (auto _ : state) platform::reg_write(Hive::HKCU, R"(Software\Quarvel Bench)", "Value", ++value);
}
BENCHMARK(BM_SimulatedWrite);

void BM_SimulatedRead(benchmark::State& state) {
    const auto pc = persistent_machine();
    platform::ScopedSystem guard(pc->system());
    platform::reg_write(Hive::HKCU, R"(Software\Quarvel Bench)", "Value", std::uint64_t{1});
    for (auto _ : state) benchmark::DoNotOptimize(platform::reg_read(Hive::HKCU, R"(Software\Quarvel Bench)", "Value"));
}
BENCHMARK(BM_SimulatedRead);

}  // namespace
