#include "pages/networking_model.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "page_test_support.h"
#include "store/app_settings.h"

namespace quarvel::pages {
namespace {

using platform::Hive;
using platform::RegType;
using testing::LogRecorder;
using testing::SimulatedPc;

const NetworkToggle& row(std::string_view key) { return *network::find_network_toggle(key); }

const std::string THROTTLE_PATH = network::NETWORK_THROTTLE_PATH;

// ---------------------------------------------------------------- what a switch shows

TEST(NetworkingModel, ARowShowsTheLiveAnswerAndTheRecordStandsInOnlyForAMissingOne) {
    SimulatedPc sim;
    using enum TweakState;
    const struct {
        const char* name;
        const char* key;
        std::optional<bool> known;  // the last refresh's answer (a slow row)
        bool throttle_live;         // the throttle row's live check
        bool recorded;
        TweakState shows;
    } cases[] = {
        {"slow, never read, not recorded", "nagle", std::nullopt, false, false, inactive},
        {"slow, never read, recorded", "nagle", std::nullopt, false, true, active},
        {"slow, read on", "nagle", true, false, false, active},
        {"slow, read off but recorded", "nagle", false, false, true, reset_by_windows},
        {"slow, read off", "nagle", false, false, false, inactive},
        {"live check on", "throttle", std::nullopt, true, false, active},
        {"live check off but recorded", "throttle", std::nullopt, false, true, reset_by_windows},
        {"live check off", "throttle", std::nullopt, false, false, inactive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkingModel model;
        if (c.known) {
            ASSERT_TRUE(model.begin_refresh(true));
            model.finish_refresh(std::map<std::string, bool>{{c.key, *c.known}});
        }
        sim.pc->set_value(Hive::HKLM, THROTTLE_PATH, "NetworkThrottlingIndex", RegType::Dword,
                          std::uint64_t{c.throttle_live ? 0xFFFFFFFFu : 10u});
        const std::string record = "net:" + std::string(c.key);
        c.recorded ? store::mark_applied(record) : store::mark_reverted(record);
        sim.pc->clear_command_log();
        EXPECT_EQ(model.row_state(row(c.key)), c.shows);
        EXPECT_TRUE(sim.pc->command_log().empty()) << "no tool runs while the page is built";
    }
}

// ---------------------------------------------------------------- flips and setters

TEST(NetworkingModel, TurningOnAsksFirstAndABusyRowIgnoresFlips) {
    SimulatedPc sim;
    NetworkingModel model;
    EXPECT_EQ(model.plan_flip("nagle", true).step, FlipPlan::Step::confirm);
    EXPECT_EQ(model.plan_flip("nagle", false).step, FlipPlan::Step::run);
    model.begin_setter("nagle");
    for (bool enable : {true, false}) {
        const FlipPlan plan = model.plan_flip("nagle", enable);
        EXPECT_EQ(plan.step, FlipPlan::Step::ignore);
        EXPECT_EQ(plan.put_back, !enable) << "the switch goes back to what it showed";
    }
    EXPECT_EQ(model.plan_flip("tcp", true).step, FlipPlan::Step::confirm) << "other rows are free";
    model.finish_setter("nagle", true, {true, "Disabled Nagle's algorithm on 3 interface(s)."});
    EXPECT_EQ(model.plan_flip("nagle", false).step, FlipPlan::Step::run);
}

TEST(NetworkingModel, ASetterLogsRecordsAndShowsItsAnswer) {
    SimulatedPc sim;
    NetworkingModel model;
    LogRecorder log;
    model.begin_setter("throttle");
    const Result applied = NetworkingModel::run_setter(row("throttle"), true, log.callback());
    EXPECT_EQ(applied, (Result{true, "Removed the reserved bandwidth cap for background traffic."}));
    EXPECT_TRUE(store::is_marked_applied("net:throttle"));
    const SetterOutcome shown = model.finish_setter("throttle", true, applied);
    EXPECT_EQ(shown.status, (StatusLine{applied.message, std::string(config::COLOR_SUCCESS)}));
    EXPECT_FALSE(shown.put_back);
    EXPECT_FALSE(model.busy("throttle"));
    EXPECT_EQ(model.live_state("throttle"), true);

    sim.pc->set_elevated(false);
    const Result refused = NetworkingModel::run_setter(row("throttle"), false, log.callback());
    EXPECT_EQ(refused, (Result{false, platform::NEEDS_ADMIN}));
    EXPECT_TRUE(store::is_marked_applied("net:throttle")) << "a failure changes no record";
    const SetterOutcome failed = model.finish_setter("throttle", false, refused);
    EXPECT_EQ(failed.status.color, config::COLOR_DANGER);
    EXPECT_EQ(failed.put_back, true) << "back to what it was before the flip";
    EXPECT_EQ(model.live_state("throttle"), true);

    EXPECT_EQ(log.entries(),
              (std::vector<std::pair<std::string, bool>>{
                  {"Remove Network Traffic Cap: Removed the reserved bandwidth cap for background traffic.", true},
                  {"Remove Network Traffic Cap: " + std::string(platform::NEEDS_ADMIN), false}}));
}

// ---------------------------------------------------------------- refreshing

TEST(NetworkingModel, ARefreshRunsAtMostEveryTwentySecondsUnlessForced) {
    SimulatedPc sim;
    NetworkingModel model;
    ASSERT_TRUE(model.begin_refresh(false)) << "the first one";
    EXPECT_FALSE(model.begin_refresh(true)) << "one at a time, even forced";
    model.finish_refresh(std::map<std::string, bool>{});
    sim.pc->advance(std::chrono::seconds(10));
    EXPECT_FALSE(model.begin_refresh(false));
    ASSERT_TRUE(model.begin_refresh(true));
    model.finish_refresh(std::nullopt);
    sim.pc->advance(NET_REFRESH_SPACING);
    EXPECT_TRUE(model.begin_refresh(false));
}

TEST(NetworkingModel, ARefreshLeavesTheSwitchOfARunningSetterAlone) {
    SimulatedPc sim;
    NetworkingModel model;
    store::mark_applied("net:adapters");
    model.begin_setter("nagle");
    ASSERT_TRUE(model.begin_refresh(true));
    const auto corrections =
        model.finish_refresh(std::map<std::string, bool>{{"nagle", true}, {"tcp", true}, {"adapters", false}});
    EXPECT_EQ(corrections, (std::map<std::string, TweakState>{{"tcp", TweakState::active},
                                                               {"adapters", TweakState::reset_by_windows}}));
    EXPECT_EQ(model.live_state("nagle"), true) << "its state is noted all the same";
}

TEST(NetworkingModel, ASetterThatEndedDuringTheRefreshKeepsItsAnswer) {
    SimulatedPc sim;
    NetworkingModel model;
    ASSERT_TRUE(model.begin_refresh(true));
    model.begin_setter("tcp");
    model.finish_setter("tcp", true, {true, "Applied TCP tuning (CTCP, auto-tuning normal)."});
    const auto corrections = model.finish_refresh(std::map<std::string, bool>{{"tcp", false}});
    EXPECT_TRUE(corrections.empty());
    EXPECT_EQ(model.live_state("tcp"), true);
}

TEST(NetworkingModel, TheSlowChecksRunThreeAtATimeAndAThrowGivesNoAnswer) {
    SimulatedPc sim;
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    int started = 0;
    int most = 0;
    std::vector<NetworkToggle> rows;
    for (int i = 0; i < 7; ++i) {
        NetworkToggle toggle;
        toggle.key = "check" + std::to_string(i);
        toggle.slow = true;
        toggle.is_enabled = [&, i] {
            std::unique_lock guard(lock);
            ++running;
            ++started;
            most = std::max(most, running);
            changed.notify_all();
            // Hold on until a full pool is at work, so a pool too small shows.
            changed.wait_for(guard, std::chrono::seconds(5), [&] { return started >= 3; });
            --running;
            if (i == 4) throw std::runtime_error("no answer");
            return i % 2 == 0;
        };
        rows.push_back(std::move(toggle));
    }
    std::vector<const NetworkToggle*> pointers;
    for (const auto& toggle : rows) pointers.push_back(&toggle);
    const auto answers = NetworkingModel::check_slow_toggles(pointers);
    EXPECT_EQ(most, static_cast<int>(NET_CHECK_THREADS));
    ASSERT_EQ(answers.size(), rows.size() - 1);
    EXPECT_FALSE(answers.contains("check4"));
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        if (i != 4) {
            EXPECT_EQ(answers.at("check" + std::to_string(i)), i % 2 == 0);
        }
    }
}

// ---------------------------------------------------------------- texts

TEST(NetworkingTexts, PingRoundsHalvesToEven) {
    const struct {
        std::optional<double> ms;
        const char* text;
    } cases[] = {{14.5, "14 ms"}, {15.5, "16 ms"}, {14.4, "14 ms"}, {14.6, "15 ms"},
                 {0.5, "0 ms"},   {1.0, "1 ms"},   {std::nullopt, "Timeout"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ping_text(c.ms), c.text);
    }
}

TEST(NetworkingTexts, OnePingAtATime) {
    NetworkingModel model;
    EXPECT_TRUE(model.begin_ping());
    EXPECT_FALSE(model.begin_ping()) << "a request while one runs is ignored";
    model.end_ping();
    EXPECT_TRUE(model.begin_ping());
}

TEST(NetworkingTexts, TrafficRatesNeverGoBelowZero) {
    using namespace std::chrono_literals;
    const std::chrono::steady_clock::time_point t0{std::chrono::hours(1)};
    TrafficSampler sampler;
    EXPECT_FALSE(sampler.sample({1'000'000, 500'000}, t0)) << "the first sample shows nothing";
    const struct {
        const char* name;
        TrafficTotals totals;
        std::chrono::milliseconds after;
        const char* download;
        const char* upload;
    } cases[] = {
        {"one second", {1'010'240, 501'536}, 1000ms, "10.0 KB/s", "1.5 KB/s"},
        {"nothing moved", {1'010'240, 501'536}, 1000ms, "0.0 KB/s", "0.0 KB/s"},
        {"half a second", {1'011'776, 501'536}, 500ms, "3.0 KB/s", "0.0 KB/s"},
        {"an interface went away", {200'000, 600'000}, 1000ms, "0.0 KB/s", "96.2 KB/s"},
        {"no time passed", {200'001, 600'000}, 0ms, "1.0 KB/s", "0.0 KB/s"},
    };
    auto at = t0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        at += c.after;
        const auto rates = sampler.sample(c.totals, at);
        ASSERT_TRUE(rates);
        EXPECT_EQ(rates->download, c.download);
        EXPECT_EQ(rates->upload, c.upload);
    }
}

TEST(NetworkingTexts, TrafficTotalsAddEveryInterfaceAndNeedOne) {
    EXPECT_FALSE(traffic_totals({}));
    const auto totals = traffic_totals({{"Ethernet", true, false, 10, 100}, {"Loopback", true, true, 1, 2}});
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->received, 102u);
    EXPECT_EQ(totals->sent, 11u);
}

TEST(NetworkingTexts, AdapterAndToolLines) {
    EXPECT_EQ(adapter_lines({"Realtek PCIe 2.5GbE Family Controller", "Up"}).status, "Status: Up");
    EXPECT_EQ(adapter_lines({std::nullopt, std::nullopt}).adapter, "Not detected");
    EXPECT_EQ(adapter_lines({std::nullopt, std::nullopt}).status, "");

    const struct {
        Result result;
        StatusLine line;
    } cases[] = {
        {{true, ""}, {"Done.", std::string(config::COLOR_SUCCESS)}},
        {{false, ""}, {"Failed.", std::string(config::COLOR_DANGER)}},
        {{true, "Successfully flushed the DNS Resolver Cache."},
         {"Successfully flushed the DNS Resolver Cache.", std::string(config::COLOR_SUCCESS)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.text);
        EXPECT_EQ(tool_status(c.result), c.line);
    }
    EXPECT_EQ(tool_log_text(network_tools().at(1), false), "Release & Renew IP: failed");
}

}  // namespace
}  // namespace quarvel::pages
