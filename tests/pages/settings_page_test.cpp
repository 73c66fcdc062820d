#include "pages/settings_page.h"

#include <gtest/gtest.h>

#include <set>

#include <QElapsedTimer>
#include <QLabel>

#include "apps/startup_programs.h"
#include "pages/settings_model.h"
#include "platform/sim/sim_integration.h"
#include "shell/gradient_widgets.h"
#include "shell/theme.h"
#include "shell/toggle_switch.h"
#include "store/app_integration.h"
#include "store/app_settings.h"
#include "tweaks/revert_all.h"
#include "ui_test_support.h"
#include "../label_colour.h"

namespace quarvel::pages {
namespace {

using platform::Hive;
using platform::RegType;
using platform::sim::SimPc;
using testing::pump_until;
using testing::Session;

// Preferences saved as the program saves them, into the machine's own home.
struct SettingsSession : Session {
    explicit SettingsSession(const std::shared_ptr<SimPc>& pc, nlohmann::ordered_json prefs = store::default_prefs())
        : Session(pc, add_settings_page, std::string(SETTINGS_PAGE), std::move(prefs),
                  [](const nlohmann::ordered_json& json) { return store::save_prefs(json); }) {}

    shell::ToggleSwitch* toggle(const char* name) const { return find<shell::ToggleSwitch>(name); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    shell::GradientButton* button(const char* name) const { return find<shell::GradientButton>(name); }
    bool in_colour(const char* name, std::string_view colour) const {
        return quarvel::testing::label_in_colour(label(name), colour);
    }
    // The question on view whose message holds `words` (one may open as another closes).
    QDialog* asking(const QString& words) const {
        for (QDialog* dialog : dash->window()->findChildren<QDialog*>("confirmModal")) {
            const auto* message = dialog->findChild<QLabel*>("confirmMessage");
            if (dialog->isVisible() && message && message->text().contains(words)) return dialog;
        }
        return nullptr;
    }
    void answer_question(const QString& words, bool confirm) const {
        ASSERT_TRUE(pump_until([&] { return asking(words) != nullptr; }));
        asking(words)->findChild<QPushButton*>(confirm ? "confirmConfirm" : "confirmCancel")->click();
    }
};

class SettingsPage : public ::testing::Test {
protected:
    std::shared_ptr<SimPc> pc = SimPc::create();
    platform::ScopedSystem guard{pc->system()};

    void add_logon_task() {
        platform::sim::add_scheduled_task(*pc, {store::TASK_NAME, store::launch_target(), "ONLOGON", true});
    }
};

// ---------------------------------------------------------------- startup

TEST_F(SettingsPage, TheSwitchWaitsOffForTheBackgroundReadingThenMovesToIt) {
    add_logon_task();
    SettingsSession session(pc);
    auto* startup = session.toggle("startupSwitch");
    ASSERT_NE(startup, nullptr);
    EXPECT_FALSE(startup->isChecked());
    EXPECT_FALSE(startup->isEnabled());
    ASSERT_TRUE(pump_until([&] { return startup->isEnabled(); }));
    EXPECT_TRUE(startup->isChecked());
    EXPECT_EQ(std::any_cast<bool>(session.dash->cache().at("startup_enabled")), true);
}

TEST_F(SettingsPage, SwitchingStartupOnAndOffRunsInTheBackgroundAndReportsEachWay) {
    SettingsSession session(pc);
    auto* startup = session.toggle("startupSwitch");
    ASSERT_TRUE(pump_until([&] { return startup->isEnabled(); }));

    QTest::mouseClick(startup, Qt::LeftButton);
    EXPECT_FALSE(startup->isEnabled());  // held while schtasks runs
    ASSERT_TRUE(pump_until([&] { return startup->isEnabled(); }));
    EXPECT_TRUE(startup->isChecked());
    EXPECT_EQ(session.label("startupStatus")->text(), store::STARTUP_ON_ELEVATED);
    EXPECT_TRUE(session.in_colour("startupStatus", config::COLOR_SUCCESS));
    EXPECT_EQ(platform::sim::scheduled_tasks(*pc).size(), 1u);
    EXPECT_EQ(std::any_cast<bool>(session.dash->cache().at("startup_enabled")), true);

    QTest::mouseClick(startup, Qt::LeftButton);
    ASSERT_TRUE(pump_until([&] { return startup->isEnabled(); }));
    EXPECT_FALSE(startup->isChecked());
    EXPECT_EQ(session.label("startupStatus")->text(), store::STARTUP_OFF);
    EXPECT_TRUE(platform::sim::scheduled_tasks(*pc).empty());
    EXPECT_EQ(std::any_cast<bool>(session.dash->cache().at("startup_enabled")), false);
}

TEST_F(SettingsPage, ATaskAnUnelevatedCopyCannotDeleteIsReportedAndTheSwitchGoesBack) {
    add_logon_task();
    pc->set_elevated(false);
    SettingsSession session(pc);
    auto* startup = session.toggle("startupSwitch");
    ASSERT_TRUE(pump_until([&] { return startup->isEnabled(); }));
    ASSERT_TRUE(startup->isChecked());

    QTest::mouseClick(startup, Qt::LeftButton);
    ASSERT_TRUE(pump_until([&] { return startup->isEnabled(); }));
    EXPECT_TRUE(startup->isChecked());
    EXPECT_EQ(session.label("startupStatus")->text(), store::STARTUP_TASK_NEEDS_ADMIN);
    EXPECT_TRUE(session.in_colour("startupStatus", config::COLOR_DANGER));
    EXPECT_EQ(platform::sim::scheduled_tasks(*pc).size(), 1u);
}

// ---------------------------------------------------------------- preferences

TEST_F(SettingsPage, WithRememberingOffADismissalIsKeptAcrossARestartButTheLastPageIsNot) {
    {
        SettingsSession session(pc);
        auto* remember = session.toggle("rememberSettings");
        ASSERT_TRUE(remember->isChecked());
        session.dash->remember(store::LAST_PAGE, "networking");
        QTest::mouseClick(remember, Qt::LeftButton);
        EXPECT_EQ(session.label("rememberSettingsExplanation")->text(), "Nothing is saved between sessions.");
        EXPECT_FALSE(store::Preferences(store::load_prefs()).get(store::REMEMBER_SETTINGS));
        // The update banner's dismissal, made after remembering went off.
        session.dash->remember(store::DISMISSED_UPDATE, "2.2#3");
    }
    const store::Preferences next(store::load_prefs());
    EXPECT_EQ(next.get(store::DISMISSED_UPDATE), "2.2#3");
    EXPECT_EQ(next.get(store::LAST_PAGE), "home");
    SettingsSession restarted(pc, store::load_prefs());
    EXPECT_FALSE(restarted.toggle("rememberSettings")->isChecked());

    QTest::mouseClick(restarted.toggle("rememberSettings"), Qt::LeftButton);
    EXPECT_EQ(restarted.label("rememberSettingsExplanation")->text(),
              "Saves your last page, filters and sort order between sessions.");
    EXPECT_TRUE(store::Preferences(store::load_prefs()).get(store::REMEMBER_SETTINGS));
}

TEST_F(SettingsPage, TheRestorePointSwitchIsKeptEvenWithRememberingOff) {
    store::Json prefs = store::default_prefs();
    prefs["remember_settings"] = false;
    SettingsSession session(pc, prefs);
    auto* before_batch = session.toggle("restorePointBeforeBatch");
    ASSERT_TRUE(before_batch->isChecked());
    QTest::mouseClick(before_batch, Qt::LeftButton);
    EXPECT_EQ(session.label("restorePointBeforeBatchExplanation")->text(),
              "Batch changes run without a new restore point.");
    EXPECT_FALSE(store::Preferences(store::load_prefs()).get(store::RESTORE_POINT_BEFORE_BATCH));
}

// ---------------------------------------------------------------- restart as admin

TEST_F(SettingsPage, RestartAsAdminClosesTheWindowOnlyOnceTheElevatedCopyIsOnItsWay) {
    {
        SettingsSession session(pc);
        EXPECT_FALSE(session.button("restartAdmin")->isEnabled());
        EXPECT_EQ(session.label("restartAdminStatus")->text(), shell::qstring(RUNNING_AS_ADMIN));
    }
    pc->set_elevated(false);
    pc->set_elevation_accepted(false);
    SettingsSession session(pc);
    QTest::mouseClick(session.button("restartAdmin"), Qt::LeftButton);
    EXPECT_EQ(session.label("restartAdminStatus")->text(), "Administrator access was declined.");
    EXPECT_TRUE(session.in_colour("restartAdminStatus", config::COLOR_DANGER));

    pc->set_elevation_accepted(true);
    QTest::mouseClick(session.button("restartAdmin"), Qt::LeftButton);
    EXPECT_EQ(session.label("restartAdminStatus")->text(), "Restarting with administrator rights...");
    EXPECT_TRUE(session.dash->isVisible());
    ASSERT_TRUE(pump_until([&] { return !session.dash->isVisible(); }));
    EXPECT_EQ(pc->elevated_calls().back().parameters, "--elevated");
}

// ---------------------------------------------------------------- revert everything

TEST_F(SettingsPage, RevertEverythingAsksThenReportsEachChangeFailuresFirst) {
    store::mark_applied("tweak:show_hidden_files");
    SettingsSession session(pc);
    auto* revert = session.button("revertAll");
    QTest::mouseClick(revert, Qt::LeftButton);
    session.answer(false);
    EXPECT_TRUE(session.label("revertAllStatus")->isHidden());
    EXPECT_TRUE(store::is_marked_applied("tweak:show_hidden_files"));

    QTest::mouseClick(revert, Qt::LeftButton);
    session.answer(true);
    EXPECT_FALSE(revert->isEnabled());
    ASSERT_TRUE(pump_until([&] { return revert->isEnabled(); }, std::chrono::minutes(2)));
    const QString summary = session.label("revertAllStatus")->text();
    EXPECT_TRUE(summary.startsWith("Reverted ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(" of 53 changes")) << summary.toStdString();
    EXPECT_FALSE(store::is_marked_applied("tweak:show_hidden_files"));

    const auto lines = session.find<QWidget>("revertAllReport")->findChildren<QLabel*>();
    ASSERT_EQ(lines.size(), 53);
    // Failures in the danger colour above every success.
    bool seen_success = false;
    for (const QLabel* line : lines) {
        const bool failed = quarvel::testing::label_in_colour(line, config::COLOR_DANGER);
        EXPECT_FALSE(failed && seen_success) << line->text().toStdString();
        seen_success = seen_success || !failed;
    }
    const auto log = session.dash->activity_log().entries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "Revert everything: " + summary.toStdString());
}

// The window closing half way: the run ends between two changes, each change that
// ran is recorded as it ended, the rest stay recorded, and the window closes after.
TEST_F(SettingsPage, ClosingTheWindowDuringRevertEverythingEndsItBetweenTwoChanges) {
    auto slow = SimPc::create({.tool_delay = std::chrono::milliseconds(40)});
    platform::ScopedSystem scoped(slow->system());
    std::vector<std::string> order;
    for (const auto& step : tweaks::revert_all_steps()) order.push_back(step.key);
    ASSERT_TRUE(store::save_applied({order.begin(), order.end()}));
    SettingsSession session(slow);
    QTest::mouseClick(session.button("revertAll"), Qt::LeftButton);
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return session.label("revertAllStatus")->text().startsWith("Reverting 2 of"); }));

    bool closed = false;
    ASSERT_TRUE(session.dash->finish_before_closing([&] { closed = true; }));
    const auto* cover = session.dash->findChild<QWidget*>("closingCover");
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->findChild<QLabel*>("closingMessage")->text(),
              "Quarvel closes once Revert everything has finished the change in progress...");
    ASSERT_TRUE(pump_until([&] { return closed; }, std::chrono::minutes(1)));

    const auto lines = session.find<QWidget>("revertAllReport")->findChildren<QLabel*>();
    const auto ran = static_cast<std::size_t>(lines.size());
    EXPECT_GE(ran, 2u);
    EXPECT_LT(ran, order.size()) << "the run went on after the window asked it to stop";
    std::set<std::string> failed;
    for (const QLabel* line : lines) {
        if (quarvel::testing::label_in_colour(line, config::COLOR_DANGER)) {
            failed.insert(line->text().toStdString().substr(0, line->text().indexOf(':')));
        }
    }
    // What ran and failed, and all that never ran, is still recorded.
    std::set<std::string> expected = failed;
    expected.insert(order.begin() + static_cast<std::ptrdiff_t>(ran), order.end());
    EXPECT_EQ(store::load_applied(), expected);
    EXPECT_FALSE(session.dash->finish_before_closing([] {})) << "nothing holds the window any more";
}

// ---------------------------------------------------------------- uninstall

bool settings_folder_there() { return std::filesystem::exists(store::config_dir()); }

TEST_F(SettingsPage, CancellingTheUninstallChangesNothing) {
    ASSERT_TRUE(store::save_prefs(store::default_prefs()));
    SettingsSession session(pc);
    QTest::mouseClick(session.button("uninstall"), Qt::LeftButton);
    ASSERT_NE(session.confirmation(), nullptr);
    session.answer(false);
    EXPECT_TRUE(session.label("uninstallStatus")->isHidden());
    EXPECT_TRUE(settings_folder_there());
    EXPECT_TRUE(session.dash->activity_log().entries().empty());
    EXPECT_TRUE(session.dash->isVisible());
}

TEST_F(SettingsPage, AnUninstallIsRecordedSavesNothingMoreAndClosesTheWindowAfterItsMessage) {
    ASSERT_TRUE(store::save_prefs(store::default_prefs()));
    SettingsSession session(pc);
    QTest::mouseClick(session.button("uninstall"), Qt::LeftButton);
    QElapsedTimer since_confirmed;
    since_confirmed.start();
    session.answer(true);  // no switched-off startup apps: nothing more is asked
    ASSERT_TRUE(pump_until([&] { return !session.label("uninstallStatus")->text().startsWith("Uninstalling"); }));
    const QString status = session.label("uninstallStatus")->text();
    EXPECT_TRUE(status.startsWith("Uninstalled: startup entry removed")) << status.toStdString();
    EXPECT_TRUE(status.endsWith(". Quarvel will now close.")) << status.toStdString();
    EXPECT_TRUE(session.in_colour("uninstallStatus", config::COLOR_SUCCESS));
    const auto log = session.dash->activity_log().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].ok);
    EXPECT_TRUE(log[0].message.starts_with("Uninstalled: "));
    EXPECT_FALSE(settings_folder_there());

    // A batched save, a direct one and the closing flush all come to nothing.
    session.dash->remember_soon(store::LAST_PAGE, "about");
    session.dash->remember(store::DISMISSED_UPDATE, "2.2#3");
    store::mark_applied("tweak:late");
    session.dash->flush_prefs();
    EXPECT_FALSE(session.dash->prefs_save_pending());
    ASSERT_TRUE(pump_until([&] { return !session.dash->isVisible(); }, std::chrono::seconds(10)));
    // Qt's timers may fire a few percent early; the message stays on view all the same.
    EXPECT_GE(since_confirmed.elapsed(), CLOSE_AFTER_UNINSTALL.count() * 9 / 10);
    EXPECT_FALSE(settings_folder_there());
}

TEST_F(SettingsPage, SwitchedOffStartupAppsAreOfferedBackBeforeTheirBackupGoes) {
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restored" : "left off");
        auto machine = SimPc::create();
        platform::ScopedSystem scoped(machine->system());
        const std::string steam = std::get<std::string>(machine->value(Hive::HKCU, apps::STARTUP_RUN_KEY, "Steam")->value);
        ASSERT_TRUE(apps::set_startup_program_enabled("Steam", steam, false).ok);
        SettingsSession session(machine);
        QTest::mouseClick(session.button("uninstall"), Qt::LeftButton);
        session.answer_question("This removes Quarvel", true);
        session.answer_question("Steam", restore);  // the offer
        ASSERT_TRUE(pump_until([&] { return !session.label("uninstallStatus")->text().startsWith("Uninstalling"); }));
        EXPECT_EQ(machine->value(Hive::HKCU, apps::STARTUP_RUN_KEY, "Steam").has_value(), restore);
        EXPECT_FALSE(machine->key_exists(Hive::HKCU, apps::STARTUP_BACKUP_KEY));
        EXPECT_TRUE(session.label("uninstallStatus")->text().contains("startup app backup deleted"));
        const auto log = session.dash->activity_log().entries();
        EXPECT_EQ(log.front().message == "Startup app 'Steam': enabled", restore);
    }
}

}  // namespace
}  // namespace quarvel::pages
