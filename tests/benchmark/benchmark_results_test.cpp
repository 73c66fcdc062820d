#include "benchmark/benchmark_results.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "benchmark_test_support.h"
#include "store/app_settings.h"

namespace quarvel::benchmark {
namespace {

using testing::BenchmarkMachine;

const std::string MINUS = "\xE2\x88\x92";

Json with_metrics(Json metrics) { return Json{{"metrics", std::move(metrics)}}; }

TEST(BenchmarkScore, WeighsTheScoredMetricsAgainstTheirReferences) {
    struct Case {
        const char* name;
        Json metrics;
        long long score;
    };
    const std::vector<Case> cases{
        {"no metrics", Json::object(), 0},
        {"at every reference", {{"fps_avg", 400.0}, {"fps_low1", 280.0}, {"latency_avg", 0.15}, {"cpu_single", 1200.0},
                                {"cpu_multi", 8000.0}, {"memory", 15.0}}, 1000},
        {"only fps_avg, twice its reference", {{"fps_avg", 800.0}}, 2000},
        {"a tiny latency caps at five times", {{"latency_avg", 0.0001}}, 5000},
        {"ping never counts", {{"ping", 5.0}}, 0},
        {"zero, null and text are skipped", {{"fps_avg", 0.0}, {"cpu_single", nullptr}, {"memory", "fast"}}, 0},
        {"a tie goes to the even 812", {{"fps_avg", 325.0}}, 812},
        {"a tie goes to the even 938", {{"fps_avg", 375.0}}, 938},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(overall_score(c.metrics), c.score);
    }
}

TEST(BenchmarkCompare, CallsAChangeOnlyWhenItPassesBothNoiseThresholds) {
    struct Case {
        const char* key;
        double before;
        double after;
        Verdict verdict;
    };
    const std::vector<Case> cases{
        {"idle_cpu", 4.0, 5.2, Verdict::Same},          // 30 % but only 1.2 points
        {"idle_cpu", 4.0, 6.0, Verdict::Worse},
        {"fps_avg", 300.0, 306.0, Verdict::Same},       // 2 % < 3 %
        {"fps_avg", 300.0, 310.0, Verdict::Better},
        {"fps_low1", 100.0, 105.0, Verdict::Same},      // 5 % < 6 %
        {"latency_avg", 0.500, 0.440, Verdict::Better}, // lower is better
        {"latency_avg", 0.100, 0.120, Verdict::Same},   // 20 % but 0.02 ms
        {"processes", 200.0, 210.0, Verdict::Worse},
        {"cpu_single", 0.0, 900.0, Verdict::Same},      // no base to compare with
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.after));
        const auto rows = compare(with_metrics({{c.key, c.before}}), with_metrics({{c.key, c.after}}));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].verdict, c.verdict);
    }
    const auto rows = compare(with_metrics({{"fps_avg", 300.0}}), with_metrics({{"fps_avg", 310.0}}));
    EXPECT_NEAR(rows[0].better_pct, 3.3333, 1e-3);
    EXPECT_DOUBLE_EQ(rows[0].diff, 10.0);
    EXPECT_EQ(rows[0].label, "Game FPS (CPU test)");
}

TEST(BenchmarkCompare, LeavesOutMetricsMissingOnEitherSideAndKeepsTheCatalogueOrder) {
    const Json before = with_metrics({{"ping", 12.0}, {"memory", 10.0}, {"fps_avg", 300.0}, {"idle_cpu", 2.0}});
    const Json after = with_metrics({{"ping", nullptr}, {"memory", 11.0}, {"fps_avg", 301.0}, {"idle_cpu", "x"}});
    const auto rows = compare(before, after);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, "fps_avg");
    EXPECT_EQ(rows[1].key, "memory");
}

TEST(BenchmarkFormat, GroupsThousandsAndJoinsTheUnit) {
    struct Case {
        double value;
        const char* unit;
        int decimals;
        const char* text;
    };
    for (const Case& c : {Case{12345.678, "MB/s", 0, "12 346 MB/s"}, Case{3.0, "%", 1, "3.0%"}, Case{212, "", 0, "212"},
                          Case{1234567.25, "ms", 2, "1 234 567.25 ms"}, Case{999.96, "GB/s", 1, "1 000.0 GB/s"},
                          Case{-1500.0, "", 0, "-1 500"}, Case{0.0414, "ms", 3, "0.041 ms"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fmt_value(c.value, c.unit, c.decimals), c.text);
    }
}

TEST(BenchmarkHeadline, NamesUpToThreeImprovementsInPriorityOrder) {
    const Json before = with_metrics({{"fps_avg", 300.0}, {"latency_avg", 0.500}, {"cpu_single", 1000.0},
                                      {"processes", 200.0}, {"ping", 20.0}, {"fps_low1", 100.0}});
    const Json after = with_metrics({{"fps_avg", 310.0}, {"latency_avg", 0.440}, {"cpu_single", 1100.0},
                                     {"processes", 190.0}, {"ping", 20.5}, {"fps_low1", 101.0}});
    EXPECT_EQ(headline(compare(before, after)),
              (std::vector<std::string>{"+3% FPS", MINUS + "0.06 ms latency", MINUS + "10 processes"}));

    const Json slow = with_metrics({{"ping", 30.0}, {"memory", 10.0}});
    const Json fast = with_metrics({{"ping", 25.0}, {"memory", 12.0}});
    EXPECT_EQ(headline(compare(slow, fast)), (std::vector<std::string>{MINUS + "5.0 ms ping", "+20% memory speed"}));
    EXPECT_TRUE(headline(compare(fast, slow)).empty());  // worse is never a highlight
}

class BenchmarkFile : public BenchmarkMachine {
protected:
    Json run(double fps, long long score = 500) {
        return Json{{"time", "2025-01-31T14:05:00"}, {"duration", 30.1}, {"metrics", {{"fps_avg", fps}}},
                    {"score", score}, {"system", {{"os", "Windows 11"}}}};
    }
    void write_raw(const std::string& text) {
        std::filesystem::create_directories(data_file().parent_path());
        std::ofstream(data_file(), std::ios::binary) << text;
    }
};

TEST_F(BenchmarkFile, ABeforeRunStartsAComparisonAndAnAfterRunCompletesIt) {
    EXPECT_TRUE(load_data().empty());
    store_result("before", run(300));
    EXPECT_TRUE(store_result("after", run(310)).saved);
    Json data = load_data();
    EXPECT_EQ(data["baseline"]["metrics"]["fps_avg"], 300.0);
    EXPECT_EQ(data["latest"]["metrics"]["fps_avg"], 310.0);
    ASSERT_EQ(data["history"].size(), 2u);
    EXPECT_EQ(data["history"][1].begin().key(), "kind");
    EXPECT_EQ(data["history"][1]["kind"], "after");

    store_result("before", run(320));
    data = load_data();
    EXPECT_FALSE(data.contains("latest"));
    EXPECT_EQ(data["baseline"]["metrics"]["fps_avg"], 320.0);
    for (const auto& entry : std::filesystem::directory_iterator(data_file().parent_path())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
    }
}

TEST_F(BenchmarkFile, KeepsTheLastTwentyRunsOfHistory) {
    for (int i = 0; i < 25; ++i) store_result(i % 2 ? "after" : "before", run(100 + i));
    const Json history = load_data()["history"];
    ASSERT_EQ(history.size(), HISTORY_LIMIT);
    EXPECT_EQ(history.front()["metrics"]["fps_avg"], 105.0);
    EXPECT_EQ(history.back()["metrics"]["fps_avg"], 124.0);
}

TEST_F(BenchmarkFile, DamagedMembersReadAsAbsentAndOtherKeysSurvive) {
    write_raw(R"({"history": "lost", "baseline": [1], "latest": {"metrics": {"fps_avg": "fast"}}, "theme": "dark"})");
    const Json data = load_data();
    EXPECT_FALSE(data.contains("history"));
    EXPECT_FALSE(data.contains("baseline"));
    EXPECT_FALSE(metric_value(data["latest"], "fps_avg").has_value());

    const StoreOutcome stored = store_result("after", run(310));
    EXPECT_TRUE(stored.saved);
    const Json reread = load_data();
    EXPECT_EQ(reread["theme"], "dark");
    EXPECT_EQ(reread["history"].size(), 1u);

    for (const char* text : {"not json", "[1, 2]", ""}) {
        SCOPED_TRACE(text);
        write_raw(text);
        EXPECT_TRUE(load_data().empty());
    }
}

TEST_F(BenchmarkFile, AFailedSaveIsReportedAndTheRunStillReturned) {
    std::filesystem::create_directories(data_file());  // a folder where the file belongs
    const StoreOutcome stored = store_result("before", run(300));
    EXPECT_FALSE(stored.saved);
    EXPECT_EQ(stored.data["baseline"]["metrics"]["fps_avg"], 300.0);
}

}  // namespace
}  // namespace quarvel::benchmark
