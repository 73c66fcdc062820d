// The benchmark's own workloads beside their plain counterparts, as ratios (1.0:
// no overhead of ours): SHA-256 of 1 MiB blocks through the platform seam against
// OpenSSL's EVP called directly, and the memory test's copy figure against a plain
// memcpy loop over buffers of the same size.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "benchmark/measurements.h"
#include "platform/crypto.h"
#include "platform/native.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t BLOCK = 1 << 20;
constexpr std::size_t COPY_MB = 64;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_Sha256OursAgainstEvp(::benchmark::State& state) {
    quarvel::platform::ScopedSystem guard(quarvel::platform::make_native_system());
    const std::vector<std::uint8_t> block(BLOCK, 0x5A);
    const std::string_view data(reinterpret_cast<const char*>(block.data()), block.size());
    double ours = 0.0;
    double evp = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        ::benchmark::DoNotOptimize(quarvel::platform::sha256(data));
        ours += seconds_since(start);

        start = Clock::now();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_Digest(block.data(), block.size(), digest, &size, EVP_sha256(), nullptr);
        ::benchmark::DoNotOptimize(digest);
        evp += seconds_since(start);
    }
    const double mb = static_cast<double>(state.iterations());  // one MiB per iteration
    state.counters["ours_MBps"] = mb / ours;
    state.counters["evp_MBps"] = mb / evp;
    state.counters["ratio"] = (mb / ours) / (mb / evp);
}
BENCHMARK(BM_Sha256OursAgainstEvp)->Unit(::benchmark::kMillisecond);

void BM_MemoryCopyOursAgainstMemcpy(::benchmark::State& state) {
    quarvel::platform::ScopedSystem guard(quarvel::platform::make_native_system());
    std::vector<std::uint8_t> source(COPY_MB << 20, 1);
    std::vector<std::uint8_t> target(COPY_MB << 20, 0);
    const quarvel::benchmark::StopFlag stop;
    double ours = 0.0;
    double plain = 0.0;
    for (auto _ : state) {
        ours += quarvel::benchmark::test_memory(stop, COPY_MB, 1);
        const auto start = Clock::now();
        std::memcpy(target.data(), source.data(), source.size());
        ::benchmark::DoNotOptimize(target.data());
        plain += 2.0 * COPY_MB / 1024.0 / seconds_since(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_GBps"] = ours / n;
    state.counters["memcpy_GBps"] = plain / n;
    state.counters["ratio"] = ours / plain;
}
BENCHMARK(BM_MemoryCopyOursAgainstMemcpy)->Unit(::benchmark::kMillisecond);

}  // namespace
