#include "pages/startup_apps_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QTest>

#include "apps/startup_programs.h"
#include "shell/toggle_switch.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using platform::Hive;
using platform::RegType;
using platform::sim::SimPc;
using testing::Session;

struct StartupSession : Session {
    explicit StartupSession(const std::shared_ptr<SimPc>& pc) : Session(pc, add_startup_apps_page, STARTUP_APPS_PAGE) {}

    shell::ToggleSwitch* toggle(const std::string& name) const {
        return find<shell::ToggleSwitch>(QString::fromStdString("startup:" + name));
    }
    bool shows(const QString& text) const {
        const auto labels = dash->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) { return label->text() == text; });
    }
};

std::optional<std::string> command_in(SimPc& pc, const char* key, const std::string& name) {
    const auto entry = pc.value(Hive::HKCU, key, name);
    if (!entry) return std::nullopt;
    return std::get<std::string>(entry->value);
}

TEST(StartupAppsPage, WithoutEntriesSaysSo) {
    auto pc = SimPc::create({.default_machine = false});
    StartupSession session(pc);
    EXPECT_TRUE(session.shows("No per-user startup entries found."));
}

TEST(StartupAppsPage, SwitchingAnEntryOffAndOnMovesItsExactCommandAndLogsEachFlip) {
    auto pc = SimPc::create();
    const std::string command = *command_in(*pc, apps::STARTUP_RUN_KEY, "Steam");
    StartupSession session(pc);
    EXPECT_TRUE(session.shows(QString::fromStdString(command)));
    auto* steam = session.toggle("Steam");
    ASSERT_NE(steam, nullptr);
    EXPECT_TRUE(steam->isChecked());

    QTest::mouseClick(steam, Qt::LeftButton);
    EXPECT_FALSE(steam->isChecked());
    EXPECT_FALSE(command_in(*pc, apps::STARTUP_RUN_KEY, "Steam"));
    EXPECT_EQ(command_in(*pc, apps::STARTUP_BACKUP_KEY, "Steam"), command);

    QTest::mouseClick(steam, Qt::LeftButton);
    EXPECT_TRUE(steam->isChecked());
    EXPECT_EQ(command_in(*pc, apps::STARTUP_RUN_KEY, "Steam"), command);
    EXPECT_FALSE(command_in(*pc, apps::STARTUP_BACKUP_KEY, "Steam"));

    const auto log = session.dash->activity_log().entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, "Startup app 'Steam': disabled");
    EXPECT_EQ(log[1].message, "Startup app 'Steam': enabled");
    EXPECT_TRUE(log[0].ok && log[1].ok);
}

TEST(StartupAppsPage, ARefusedSwitchFlipsBackAndLogsTheFailure) {
    auto pc = SimPc::create();
    StartupSession session(pc);
    pc->refuse_access(Hive::HKCU, apps::STARTUP_BACKUP_KEY);
    auto* discord = session.toggle("Discord");
    QTest::mouseClick(discord, Qt::LeftButton);
    EXPECT_TRUE(discord->isChecked());
    EXPECT_TRUE(command_in(*pc, apps::STARTUP_RUN_KEY, "Discord"));
    const auto log = session.dash->activity_log().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "Startup app 'Discord': disabled");
    EXPECT_FALSE(log[0].ok);
}

}  // namespace
}  // namespace quarvel::pages
