#include "pages/home_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStackedWidget>

#include "pages/line_chart.h"
#include "platform/sim/sim_metrics.h"
#include "platform/sim/sim_tweaks.h"
#include "shell/gradient_widgets.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimPc;
using testing::pump_until;
using testing::Session;

constexpr const char* BALANCED = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* HIGH_PERFORMANCE = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

void add_home(shell::DashboardParts& parts) { add_home_page(parts); }

QString label_text(const Session& session, const char* name) { return session.find<QLabel>(name)->text(); }

TEST(HomePage, GreetsAndScoresTheMachineOnceTheSharedScanIsIn) {
    auto pc = SimPc::create({.real_clock = true});
    Session session(pc, add_home, "home");
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    EXPECT_EQ(label_text(session, "homeGreeting"), "Welcome back, there");
    ASSERT_TRUE(pump_until([&] { return label_text(session, "homeScoreLabel") != "Checking..."; }));
    EXPECT_NE(session.find<shell::BrandText>("homeScore")->text(), "--%");
}

TEST(HomePage, TheChartMovesTickByTickAndTheGpuTabWithoutReadingsShowsANotice) {
    auto pc = SimPc::create({.real_clock = true});
    pc->answer({"nvidia-smi", "--query-gpu=utilization.gpu", "--format=csv,noheader,nounits"}, {6, "", ""});
    Session session(pc, add_home, "home");
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));  // the page the dashboard opened on is gone
    QPointer<LineChart> chart = session.find<LineChart>("homeChart");
    ASSERT_TRUE(pump_until([&] { return chart->values().size() >= 2; }));
    const auto first = chart->values();
    ASSERT_TRUE(pump_until([&] { return chart->values().size() >= 3; }));
    EXPECT_NE(chart->values(), first);

    auto* area = qobject_cast<QStackedWidget*>(chart->parentWidget());
    session.find("homeTab:GPU")->click();
    EXPECT_EQ(area->currentIndex(), 1);
    EXPECT_TRUE(session.find<QLabel>("homeGpuNotice")->isVisibleTo(area));
    session.find("homeTab:CPU")->click();
    EXPECT_EQ(area->currentIndex(), 0);
}

TEST(HomePage, QuickBoostSwitchesThePlanAndRecordsItEvenWhenHomeIsLeftMidSwitch) {
    auto pc = SimPc::create({.real_clock = true});
    Session session(pc, add_home, "home");
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    QPointer<shell::GradientButton> button = session.find<shell::GradientButton>("homeBoostButton");
    EXPECT_EQ(label_text(session, "homeBoostState"), "\xE2\x97\x8F OFF");

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    session.dash->open_feature("safe_secure");  // gone before the switch ends
    ASSERT_TRUE(pump_until([&] { return session.dash->cache().count("boost_active") &&
                                        std::any_cast<bool>(session.dash->cache()["boost_active"]); }));
    EXPECT_EQ(platform::sim::active_power_scheme(*pc), HIGH_PERFORMANCE);
    EXPECT_EQ(std::any_cast<std::string>(session.dash->cache()["boost_prev_plan"]), BALANCED);

    session.dash->open_feature("home");
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    EXPECT_EQ(label_text(session, "homeBoostState"), "\xE2\x97\x8F ACTIVE");
    button = session.find<shell::GradientButton>("homeBoostButton");
    EXPECT_EQ(button->text(), "Stop boost");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(pump_until([&] { return label_text(session, "homeBoostState") == "\xE2\x97\x8F OFF"; }));
    EXPECT_EQ(platform::sim::active_power_scheme(*pc), BALANCED);
    EXPECT_TRUE(button->isEnabled());
}

TEST(HomePage, AFailedSwitchShowsThePowerToolsWordsAndKeepsTheState) {
    auto pc = SimPc::create({.real_clock = true});
    pc->set_elevated(false);
    Session session(pc, add_home, "home");
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    QTest::mouseClick(session.find<shell::GradientButton>("homeBoostButton"), Qt::LeftButton);
    ASSERT_TRUE(pump_until([&] { return label_text(session, "homeBoostInfo").contains("permission"); }));
    EXPECT_EQ(label_text(session, "homeBoostState"), "\xE2\x97\x8F OFF");
    EXPECT_EQ(platform::sim::active_power_scheme(*pc), BALANCED);
}

TEST(HomePage, GettingStartedTicksTheVisitedPagesAndActivityListsTheNewestFirst) {
    auto pc = SimPc::create({.real_clock = true});
    Session session(pc, add_home, "benchmark");
    session.dash->open_feature("pc_scan");
    for (int i = 1; i <= 8; ++i) session.dash->activity_log().append("entry " + std::to_string(i), i != 8);
    session.dash->open_feature("home");
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    EXPECT_EQ(label_text(session, "homeExplored"), "2/4 explored");
    EXPECT_EQ(label_text(session, "homeStep:benchmark"), "\xE2\x9C\x93");
    EXPECT_EQ(label_text(session, "homeStep:pc_scan"), "\xE2\x9C\x93");
    EXPECT_EQ(label_text(session, "homeStep:fix_repair"), "3");
    const auto entries = session.dash->findChildren<QLabel*>("homeActivityEntry");
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries.front()->text(), "entry 8");
    EXPECT_EQ(entries.back()->text(), "entry 3");
}

}  // namespace
}  // namespace quarvel::pages
