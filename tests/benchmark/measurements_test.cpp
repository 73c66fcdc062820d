#include "benchmark/measurements.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark_results.h"
#include "benchmark/blake2b.h"
#include "benchmark_test_support.h"
#include "platform/crypto.h"
#include "platform/loopback_server.h"

namespace quarvel::benchmark {
namespace {

using testing::BenchmarkMachine;

std::string hex(const std::vector<std::uint8_t>& bytes) { return platform::to_hex(bytes); }
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Blake2b, MatchesTheRfcTestVectorAndTheEmptyInput) {
    EXPECT_EQ(hex(blake2b(bytes_of("abc"), 64)),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
    EXPECT_EQ(hex(blake2b({}, 64)),
              "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
              "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
    EXPECT_EQ(blake2b(bytes_of("abc"), 16).size(), 16u);
    EXPECT_THROW(blake2b(bytes_of("abc"), 65), std::invalid_argument);
}

TEST(Blake2b, ABlockBoundaryChangesTheDigestAsMoreInputDoes) {
    // 128 bytes is one final block, 129 needs a second: both paths of the compression.
    const std::vector<std::uint8_t> one(128, 0x61);
    std::vector<std::uint8_t> two(129, 0x61);
    EXPECT_NE(blake2b(one, 32), blake2b(two, 32));
    two.pop_back();
    EXPECT_EQ(blake2b(one, 32), blake2b(two, 32));
}

TEST(BenchmarkStatistics, LatencyP99IsTheSampleAtItsPositionHeldToTheRange) {
    struct Case {
        std::size_t samples;
        double expected_p99;  // samples are 1, 2, 3, ... so the value names its rank
    };
    for (const Case& c : {Case{1500, 1485}, Case{100, 99}, Case{2, 1}, Case{1, 1}}) {
        SCOPED_TRACE(c.samples);
        std::vector<double> samples;
        for (std::size_t i = c.samples; i >= 1; --i) samples.push_back(static_cast<double>(i));  // unsorted
        const LatencyFigures figures = latency_figures(samples);
        EXPECT_DOUBLE_EQ(figures.p99, c.expected_p99);
        EXPECT_DOUBLE_EQ(figures.average, (static_cast<double>(c.samples) + 1.0) / 2.0);
    }
    const LatencyFigures none = latency_figures({});
    EXPECT_EQ(none.average, 0.0);
    EXPECT_EQ(none.p99, 0.0);
}

TEST(BenchmarkStatistics, OnePercentLowsAverageTheSlowestHundredth) {
    struct Case {
        std::size_t frames;
        std::vector<double> slow;  // the slowest frames, the rest take 0.001 s
        double low1;
    };
    const std::vector<Case> cases{
        {150, {0.010, 0.005}, 100.0},          // 150 / 100 = 1: only the slowest
        {250, {0.010, 0.005, 0.004}, 1.0 / 0.0075},  // the two slowest
        {10, {0.002}, 500.0},                  // fewer than 100 frames: still one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        std::vector<double> frames(c.frames - c.slow.size(), 0.001);
        frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(frames.size() / 2), c.slow.begin(), c.slow.end());
        double sum = 0.0;
        for (double f : frames) sum += f;
        const FpsFigures figures = fps_figures(frames);
        EXPECT_NEAR(figures.low1, c.low1, 1e-9);
        EXPECT_NEAR(figures.average, static_cast<double>(c.frames) / sum, 1e-9);
    }
    EXPECT_EQ(fps_figures({}).average, 0.0);
    EXPECT_EQ(fps_figures({}).low1, 0.0);
}

TEST(BenchmarkStatistics, MedianIsTheMiddleOrTheMeanOfTheTwoMiddles) {
    EXPECT_EQ(median({3.0, 1.0, 2.0}), 2.0);
    EXPECT_EQ(median({4.0, 1.0, 3.0, 2.0}), 2.5);
    EXPECT_EQ(median({}), 0.0);
}

TEST_F(BenchmarkMachine, AGameFrameCostsTheSameWhateverItsSeedAndHashThroughputIsARate) {
    const std::vector<std::uint8_t> block(4096, 7);
    EXPECT_EQ(game_frame(5, block), game_frame(5, block));
    EXPECT_NE(game_frame(5, block), game_frame(6, block));
    EXPECT_EQ(game_frame(-3, block), game_frame(94, block));  // the seed only picks x's start
    StopFlag stop;
    EXPECT_GT(hash_throughput(Seconds(0.02), block, stop), 0.0);
    stop.set();
    EXPECT_EQ(hash_throughput(Seconds(0.02), block, stop), 0.0);  // ends at once, without raising
}

TEST(BenchmarkSystem, OsReleaseTellsWindows11ByItsBuild) {
    EXPECT_EQ(os_release("Windows", "10.0.22631"), "11");
    EXPECT_EQ(os_release("Windows", "10.0.19045"), "10");
    EXPECT_EQ(os_release("Linux", "6.1.0"), "6");
}

// A short run against a loopback server, so the network test never leaves the machine.
class BenchmarkRun : public BenchmarkMachine {
protected:
    std::string error;
    std::unique_ptr<platform::LoopbackServer> server =
        platform::LoopbackServer::start(0, [](const platform::ServerRequest&) { return platform::ServerAnswer{}; },
                                        error);
    RunPlan plan = [this] {
        RunPlan p;
        p.background = Seconds(0.15);
        p.latency_samples = 20;
        p.game = Seconds(0.05);
        p.single_runs = 3;
        p.single = Seconds(0.02);
        p.multi = Seconds(0.02);
        p.memory_mb = 2;
        p.memory_runs = 2;
        p.ping_samples = 2;
        p.ping_targets = {"127.0.0.1"};
        p.ping_port = server ? server->port() : 0;
        p.ping_pause = Seconds(0.001);
        return p;
    }();

    struct Call {
        double fraction;
        std::string stage;
    };
    std::vector<Call> calls;
};

TEST_F(BenchmarkRun, ReportsEveryStageTwiceThenFinishesWithAScoredRecord) {
    ASSERT_TRUE(server) << error;
    StopFlag stop;
    const Json record = run_benchmark([&](double f, std::string_view s) { calls.push_back({f, std::string(s)}); },
                                      stop, plan);
    ASSERT_EQ(calls.size(), 2 * (STAGES.size() - 1) + 2);
    double done = 0.0;
    for (std::size_t i = 0; i + 1 < STAGES.size(); ++i) {
        SCOPED_TRACE(STAGES[i].label);
        EXPECT_EQ(calls[2 * i].stage, STAGES[i].label);
        EXPECT_DOUBLE_EQ(calls[2 * i].fraction, done);
        done += STAGES[i].weight;
        EXPECT_EQ(calls[2 * i + 1].stage, STAGES[i].label);
        EXPECT_DOUBLE_EQ(calls[2 * i + 1].fraction, done);
    }
    EXPECT_EQ(calls[calls.size() - 2].stage, "Finishing up");
    EXPECT_NEAR(calls[calls.size() - 2].fraction, 0.92, 1e-9);
    EXPECT_EQ(calls.back().stage, "Done");
    EXPECT_EQ(calls.back().fraction, 1.0);

    for (const MetricInfo& metric : METRICS) {
        SCOPED_TRACE(metric.key);
        EXPECT_TRUE(metric_value(record, metric.key).has_value());
    }
    EXPECT_GT(*metric_value(record, "fps_avg"), 0.0);
    EXPECT_GT(*metric_value(record, "processes"), 0.0);
    EXPECT_EQ(record["score"].get<long long>(), overall_score(record["metrics"]));
    EXPECT_EQ(record["time"].get<std::string>().size(), std::string("2025-01-31T14:05:00").size());
    EXPECT_EQ(record["time"].get<std::string>()[10], 'T');
    EXPECT_EQ(record["system"]["os"], "Windows 11");
    EXPECT_FALSE(record["system"]["cpu"].get<std::string>().empty());
    EXPECT_TRUE(record["system"].contains("cores"));
    EXPECT_TRUE(record["system"].contains("ram"));
    EXPECT_FALSE(record["system"]["on_battery"].get<bool>());
}

TEST_F(BenchmarkRun, ACancelIsSeenAtTheNextCheckPointOfEachStage) {
    ASSERT_TRUE(server) << error;
    // The hash stages only end early; the run then raises before the first memory copy.
    const std::vector<std::pair<std::size_t, std::size_t>> cancel_and_last_started{
        {0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 5}, {5, 5}, {6, 6},
    };
    for (const auto& [cancel_at, last_started] : cancel_and_last_started) {
        SCOPED_TRACE(STAGES[cancel_at].label);
        const std::string_view cancel_stage = STAGES[cancel_at].label;  // a lambda cannot capture a binding
        StopFlag stop;
        std::vector<std::string> started;
        bool first_of_stage = true;
        const auto progress = [&](double, std::string_view stage) {
            if (first_of_stage) started.emplace_back(stage);
            first_of_stage = !first_of_stage;
            if (stage == cancel_stage) stop.set();
        };
        EXPECT_THROW(run_benchmark(progress, stop, plan), BenchmarkCancelled);
        ASSERT_FALSE(started.empty());
        EXPECT_EQ(started.back(), STAGES[last_started].label);
    }
}

TEST_F(BenchmarkRun, PingIsTheMedianConnectTimeOrNothingWhenNoTargetAnswers) {
    ASSERT_TRUE(server) << error;
    StopFlag stop;
    const auto answered = test_ping(stop, plan);
    ASSERT_TRUE(answered.has_value());
    EXPECT_GE(*answered, 0.0);

    server->stop();
    EXPECT_FALSE(test_ping(stop, plan).has_value());
    stop.set();
    EXPECT_THROW(test_ping(stop, plan), BenchmarkCancelled);
}

TEST_F(BenchmarkRun, AMachineOnBatteryIsSaidToBe) {
    pc->state()["metrics"]["battery"] = {{"percent", 80}, {"plugged", false}};
    EXPECT_TRUE(system_info()["on_battery"].get<bool>());
    pc->state()["metrics"]["battery"]["plugged"] = true;
    EXPECT_FALSE(system_info()["on_battery"].get<bool>());
}

}  // namespace
}  // namespace quarvel::benchmark
