#include "pages/home_model.h"

#include <gtest/gtest.h>

namespace quarvel::pages {
namespace {

TEST(HomeModel, TheGreetingUsesTheDisplayNameThenTheUserNameThenThere) {
    EXPECT_EQ(home_greeting(std::nullopt), "Welcome back, there");
    EXPECT_EQ(home_greeting(shell::UserNames{"FrostByte", "frost"}), "Welcome back, FrostByte");
    EXPECT_EQ(home_greeting(shell::UserNames{"", "frost"}), "Welcome back, frost");
}

TEST(HomeModel, HistoriesKeepTheLastMinuteAndAMissingGpuReadingLeavesItsOwnAlone) {
    HomeHistories histories;
    for (int tick = 0; tick < 41; ++tick) add_sample(histories, {static_cast<double>(tick), 50.0}, 30.0);
    EXPECT_EQ(histories.cpu.size(), 40u);
    EXPECT_EQ(histories.ram.size(), 40u);
    EXPECT_EQ(histories.cpu.front(), 1.0);
    EXPECT_FALSE(histories.gpu_unavailable);

    add_sample(histories, {5.0, 5.0}, std::nullopt);
    EXPECT_EQ(histories.gpu.size(), 40u);
    EXPECT_EQ(histories.gpu.back(), 30.0);
    EXPECT_TRUE(histories.gpu_unavailable);
    EXPECT_FALSE(shows_gpu_notice(histories));  // the CPU tab is selected
    histories.metric = HomeMetric::Gpu;
    EXPECT_TRUE(shows_gpu_notice(histories));
    histories.metric = HomeMetric::Ram;
    EXPECT_EQ(&selected_history(histories), &histories.ram);
}

TEST(HomeModel, TheChartSpansItsWidthOnAFixedScaleAndLabelsTheSamplesAge) {
    EXPECT_TRUE(chart_geometry({42.0}, 600).points.empty());
    EXPECT_EQ(chart_geometry({}, 20).width, 400);  // not laid out yet

    const ChartGeometry two = chart_geometry({0.0, 100.0}, 600);
    ASSERT_EQ(two.points.size(), 2u);
    EXPECT_DOUBLE_EQ(two.points[0].x, 12);
    EXPECT_DOUBLE_EQ(two.points[0].y, 136);  // 0 % on the plot's bottom
    EXPECT_DOUBLE_EQ(two.points[1].x, 588);
    EXPECT_DOUBLE_EQ(two.points[1].y, 16);   // 100 % on its top
    EXPECT_DOUBLE_EQ(two.middle_y, 76);
    EXPECT_EQ(two.latest, "100%");

    std::deque<double> minute(40, 37.6);
    const ChartGeometry full = chart_geometry(minute, 412);
    EXPECT_EQ(full.latest, "38%");
    std::vector<std::string> labels;
    for (const auto& label : full.time_labels) labels.push_back(label.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"60s", "50s", "40s", "30s", "20s", "10s", "0s"}));
    EXPECT_DOUBLE_EQ(full.time_labels[3].x, 206);
    EXPECT_EQ(chart_geometry({1, 2, 3}, 412).time_labels.front().text, "4s");
}

TEST(HomeModel, StepsAreExploredByVisitingTheirPages) {
    EXPECT_EQ(explored_steps({}), 0);
    EXPECT_EQ(explored_steps({"benchmark", "pc_scan", "networking"}), 2);
    EXPECT_EQ(explored_text(2), "2/4 explored");
}

TEST(HomeModel, RecentActivityIsTheNewestSixNewestFirst) {
    shell::ActivityLog log;
    for (int i = 1; i <= 8; ++i) log.append({"12:0" + std::to_string(i), "entry " + std::to_string(i), i % 2 == 0});
    std::vector<std::string> shown;
    for (const auto& entry : recent_activity(log)) shown.push_back(entry.message);
    EXPECT_EQ(shown, (std::vector<std::string>{"entry 8", "entry 7", "entry 6", "entry 5", "entry 4", "entry 3"}));
}

TEST(HomeModel, QuickBoostTexts) {
    EXPECT_EQ(boost_state_text(true), "\xE2\x97\x8F ACTIVE");
    EXPECT_EQ(boost_state_text(false), "\xE2\x97\x8F OFF");
    EXPECT_EQ(ram_free_text(13ULL << 29), "RAM free: 6.5 GB");
}

}  // namespace
}  // namespace quarvel::pages
