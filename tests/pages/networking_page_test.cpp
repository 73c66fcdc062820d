#include "pages/networking_page.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <QLabel>

#include "platform/sim/sim_metrics.h"
#include "shell/theme.h"
#include "shell/toggle_switch.h"
#include "store/app_settings.h"
#include "ui_test_support.h"
#include "../label_colour.h"

namespace quarvel::pages {
namespace {

using shell::ToggleSwitch;
using testing::pump_until;
using testing::Session;

constexpr const char* WORKING = "Working...";

class NetworkingPageTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();

    static ToggleSwitch* switch_of(const Session& session, const std::string& key) {
        return session.find<ToggleSwitch>(QString::fromStdString("netSwitch:" + key));
    }
    static QLabel* result_of(const Session& session, const std::string& key) {
        return session.find<QLabel>(QString::fromStdString("netResult:" + key));
    }
    // Flips a switch as the user does and waits for its setter's answer.
    static void flip(const Session& session, const std::string& key, bool confirm = true) {
        ToggleSwitch* control = switch_of(session, key);
        const bool enabling = !control->isChecked();
        QTest::mouseClick(control, Qt::LeftButton);
        if (enabling) {
            ASSERT_NE(session.confirmation(), nullptr) << key;
            session.answer(confirm);
        }
        QLabel* line = result_of(session, key);
        ASSERT_TRUE(pump_until([&] { return !line->isHidden() && line->text() != WORKING; }) || !confirm) << key;
    }
};

TEST_F(NetworkingPageTest, EverySwitchTurnsBothWaysAndStaysSoAfterARestart) {
    {
        Session session(pc, add_networking_page, "networking");
        for (const NetworkToggle& toggle : network::NETWORK_TOGGLES) {
            SCOPED_TRACE(toggle.key);
            ASSERT_FALSE(switch_of(session, toggle.key)->isChecked());
            flip(session, toggle.key);
            EXPECT_TRUE(switch_of(session, toggle.key)->isChecked()) << result_of(session, toggle.key)->text().toStdString();
            EXPECT_TRUE(store::is_marked_applied("net:" + toggle.key));
            EXPECT_TRUE(toggle.is_enabled());
        }
        EXPECT_EQ(session.dash->activity_log().entries().size(), network::NETWORK_TOGGLES.size());
    }
    {
        Session again(pc, add_networking_page, "networking");
        for (const NetworkToggle& toggle : network::NETWORK_TOGGLES) {
            SCOPED_TRACE(toggle.key);
            EXPECT_TRUE(switch_of(again, toggle.key)->isChecked());
            flip(again, toggle.key);
            EXPECT_FALSE(switch_of(again, toggle.key)->isChecked());
            EXPECT_FALSE(store::is_marked_applied("net:" + toggle.key));
            EXPECT_FALSE(toggle.is_enabled());
        }
    }
}

TEST_F(NetworkingPageTest, CancellingPutsTheSwitchBackAndRunsNothing) {
    Session session(pc, add_networking_page, "networking");
    pump_until([&] { return session.dash->settled(); });
    pc->clear_command_log();
    QTest::mouseClick(switch_of(session, "tcp"), Qt::LeftButton);
    ASSERT_NE(session.confirmation(), nullptr);
    EXPECT_EQ(session.confirmation()->findChild<QLabel*>("confirmMessage")->text().toStdString(), NET_CONFIRM_MESSAGE);
    session.answer(false);
    EXPECT_FALSE(switch_of(session, "tcp")->isChecked());
    EXPECT_TRUE(result_of(session, "tcp")->isHidden());
    for (const auto& args : pc->command_log()) {
        EXPECT_FALSE(args.size() > 3 && args[3] == "set") << "a setter ran";
    }
    EXPECT_FALSE(store::is_marked_applied("net:tcp"));
}

TEST_F(NetworkingPageTest, AFailedSetterPutsTheSwitchBackAndSaysWhyInRed) {
    pc->set_elevated(false);
    Session session(pc, add_networking_page, "networking");
    flip(session, "throttle");
    EXPECT_FALSE(switch_of(session, "throttle")->isChecked());
    QLabel* line = result_of(session, "throttle");
    EXPECT_EQ(line->text().toStdString(), platform::NEEDS_ADMIN);
    EXPECT_TRUE(quarvel::testing::label_in_colour(line, config::COLOR_DANGER));
}

TEST_F(NetworkingPageTest, FlipsOfARowWhoseSetterRunsAreIgnored) {
    std::mutex lock;
    std::condition_variable released;
    bool go = false;
    bool entered = false;
    pc->handle("powershell", [&](const platform::Args& args) -> std::optional<platform::sim::CommandAnswer> {
        if (args.back().find("Disable-NetAdapterLso") == std::string::npos) return std::nullopt;
        std::unique_lock guard(lock);
        entered = true;
        released.wait(guard, [&] { return go; });
        return platform::sim::CommandAnswer{0, "3|0\n", ""};
    });
    Session session(pc, add_networking_page, "networking");
    // The held tool keeps the simulated machine to itself: let the page's own
    // readings end first.
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    ToggleSwitch* control = switch_of(session, "adapters");
    QTest::mouseClick(control, Qt::LeftButton);
    session.answer(true);
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard guard(lock);
        return entered;
    }));
    EXPECT_EQ(result_of(session, "adapters")->text(), WORKING);
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(session.confirmation(), nullptr) << "no second setter is offered";
    EXPECT_TRUE(control->isChecked()) << "put back";
    {
        std::lock_guard guard(lock);
        go = true;
    }
    released.notify_all();
    ASSERT_TRUE(pump_until([&] { return result_of(session, "adapters")->text() != WORKING; }));
    EXPECT_TRUE(control->isChecked());
    EXPECT_EQ(result_of(session, "adapters")->text(), "Disabled offloading / power saving on 3 adapter setting(s).");
}

TEST_F(NetworkingPageTest, TheRefreshCorrectsASwitchFromTheLiveCheck) {
    const auto interfaces = [&] {
        platform::ScopedSystem installed(pc->system());
        return network::iter_tcpip_interface_keys().paths;
    }();
    pc->set_value(platform::Hive::HKLM, interfaces.at(0), "TcpAckFrequency", platform::RegType::Dword,
                  std::uint64_t{1});
    Session session(pc, add_networking_page, "networking");
    EXPECT_TRUE(pump_until([&] { return switch_of(session, "nagle")->isChecked(); }));
}

TEST_F(NetworkingPageTest, ARowPutBackBehindOurBackOffersReapplyBesideItsSwitch) {
    Session session(pc, add_networking_page, "networking");
    flip(session, "throttle");
    ASSERT_TRUE(switch_of(session, "throttle")->isChecked());
    auto* reapply = session.find(QString::fromStdString("netReapply:throttle"));
    EXPECT_TRUE(reapply->isHidden());

    // Windows puts the cap back; the next showing of the kept page reads the row again.
    pc->set_value(platform::Hive::HKLM, network::NETWORK_THROTTLE_PATH, "NetworkThrottlingIndex",
                  platform::RegType::Dword, std::uint64_t{10});
    session.dash->open_feature("networking");
    ASSERT_TRUE(pump_until([&] { return !reapply->isHidden(); }));
    EXPECT_FALSE(switch_of(session, "throttle")->isChecked()) << "not in force";
    EXPECT_EQ(result_of(session, "throttle")->text(), "Reset by Windows");
    EXPECT_TRUE(store::is_marked_applied("net:throttle")) << "nothing forgets or re-applies it by itself";

    reapply->click();
    ASSERT_NE(session.confirmation(), nullptr) << "the same question as the switch asks";
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return reapply->isHidden(); }));
    EXPECT_TRUE(switch_of(session, "throttle")->isChecked());
    EXPECT_EQ(result_of(session, "throttle")->text(), "Removed the reserved bandwidth cap for background traffic.");
    EXPECT_TRUE(network::find_network_toggle("throttle")->is_enabled());
}

TEST_F(NetworkingPageTest, LiveCardsAndToolsShowTheirReadings) {
    pc = platform::sim::SimPc::create({.real_clock = true});
    Session session(pc, add_networking_page, "networking");
    auto* latency = session.find<QLabel>("netLatency");
    EXPECT_TRUE(pump_until([&] { return latency->text().endsWith(" ms"); })) << latency->text().toStdString();
    EXPECT_TRUE(pump_until([&] { return session.find<QLabel>("netAdapter")->text() != "Detecting..."; }));
    EXPECT_EQ(session.find<QLabel>("netAdapter")->text(), "Realtek PCIe 2.5GbE Family Controller");
    EXPECT_EQ(session.find<QLabel>("netAdapterStatus")->text(), "Status: Up");
    auto* download = session.find<QLabel>("netDownload");
    ASSERT_TRUE(pump_until([&] { return download->text().endsWith(" KB/s"); }));
    const QString first = download->text();
    EXPECT_TRUE(pump_until([&] { return download->text() != first; })) << "the rates move each second";

    QTest::mouseClick(session.find("netTool:Flush DNS Cache"), Qt::LeftButton);
    auto* flushed = session.find<QLabel>("netToolResult:Flush DNS Cache");
    ASSERT_TRUE(pump_until([&] { return !flushed->isHidden(); }));
    EXPECT_TRUE(flushed->text().contains("Successfully flushed the DNS Resolver Cache."));
    const auto log = session.dash->activity_log().entries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "Flush DNS Cache: done");
}

TEST_F(NetworkingPageTest, TrafficReadsUnavailableWithoutInterfaces) {
    platform::sim::set_interfaces(*pc, {});
    Session session(pc, add_networking_page, "networking");
    auto* download = session.find<QLabel>("netDownload");
    EXPECT_TRUE(pump_until([&] { return download->text() == "Unavailable"; }));
    EXPECT_EQ(session.find<QLabel>("netUpload")->text(), "Unavailable");
}

}  // namespace
}  // namespace quarvel::pages
