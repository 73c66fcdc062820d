#include "pages/system_restore_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "diagnostics/restore_points.h"
#include "pages/system_restore_model.h"
#include "platform/sim/sim_restore.h"
#include "shell/gradient_widgets.h"
#include "shell/theme.h"
#include "ui_test_support.h"
#include "../label_colour.h"

namespace quarvel::pages {
namespace {

using testing::pump_until;
using testing::Session;

class SystemRestorePage : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();

    static QList<QWidget*> buttons(const Session& session, const char* kind) {
        return session.dash->findChildren<QWidget*>(QRegularExpression(QString("^%1:\\d+$").arg(kind)));
    }
    static bool shows(const Session& session, std::string_view text) {
        for (auto* label : session.dash->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == shell::qstring(text)) return true;
        }
        return false;
    }
    // Drawn and on screen (a widget added to a shown layout shows a moment later).
    static bool listed(const Session& session, int rows) {
        const auto drawn = buttons(session, "restore");
        return drawn.size() == rows && std::all_of(drawn.begin(), drawn.end(), [](QWidget* w) { return w->isVisible(); }) &&
               !shows(session, LOADING_POINTS);
    }
    static QLabel* status(const Session& session) { return session.find<QLabel>("restoreStatus"); }
    static std::vector<shell::ActivityEntry> log(const Session& session) {
        return session.dash->activity_log().entries();
    }
};

TEST_F(SystemRestorePage, ListsThePointsAndCreatesOneThenRefusesASecondInTheDangerColour) {
    Session session(pc, add_system_restore_page, "system_restore");
    ASSERT_TRUE(pump_until([&] { return listed(session, 3); }));
    EXPECT_TRUE(shows(session, "Windows Modules Installer"));
    EXPECT_TRUE(status(session)->isHidden());

    auto* create = session.find<shell::GradientButton>("createRestorePoint");
    session.find<QLineEdit>("restoreDescription")->setText("  Before \"tuning\"  ");
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(create->text(), "Creating...");
    ASSERT_TRUE(pump_until([&] { return create->isEnabled() && listed(session, 4); }));
    EXPECT_EQ(create->text(), "Create Restore Point");
    EXPECT_EQ(status(session)->text(), "Created restore point \"Before 'tuning'\".");
    EXPECT_TRUE(quarvel::testing::label_in_colour(status(session), config::COLOR_SUCCESS));
    EXPECT_TRUE(shows(session, "Before 'tuning'"));

    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(pump_until([&] { return create->isEnabled(); }));
    EXPECT_TRUE(status(session)->text().startsWith("A new system restore point cannot be created"));
    EXPECT_TRUE(quarvel::testing::label_in_colour(status(session), config::COLOR_DANGER));
    EXPECT_EQ(platform::sim::restore_points(*pc).size(), 4u);

    const auto entries = log(session);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Create restore point: Created restore point \"Before 'tuning'\".");
    EXPECT_TRUE(entries[0].ok);
    EXPECT_FALSE(entries[1].ok);
}

TEST_F(SystemRestorePage, RestoreAndDeleteAskFirstAndHoldTheirRowUntilTheAnswer) {
    Session session(pc, add_system_restore_page, "system_restore");
    ASSERT_TRUE(pump_until([&] { return listed(session, 3); }));
    const auto points = platform::sim::restore_points(*pc);

    auto* restore = session.find<QWidget>("restore:0");
    auto* remove = session.find<QWidget>("delete:0");
    QTest::mouseClick(restore, Qt::LeftButton);
    ASSERT_NE(session.confirmation(), nullptr);
    session.answer(false);
    EXPECT_TRUE(platform::sim::restores_requested(*pc).empty());

    QTest::mouseClick(restore, Qt::LeftButton);
    // Confirmed without running the event loop: the answer cannot be back yet.
    session.confirmation()->findChild<QPushButton*>("confirmConfirm")->click();
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    ASSERT_TRUE(pump_until([&] { return restore->isEnabled() && remove->isEnabled(); }));
    EXPECT_EQ(status(session)->text(), shell::qstring(diagnostics::RESTORE_STARTED));
    EXPECT_EQ(platform::sim::restores_requested(*pc), std::vector<std::int64_t>{points[0].sequence});

    session.find<QPushButton>("delete:1")->click();
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return listed(session, 2); }));
    EXPECT_EQ(status(session)->text(), shell::qstring(diagnostics::DELETED_ONE));
    EXPECT_FALSE(shows(session, points[1].description));

    session.find<QPushButton>("deleteAllRestorePoints")->click();
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return shows(session, NO_POINTS); }));
    EXPECT_EQ(status(session)->text(), shell::qstring(diagnostics::DELETED_ALL));

    const auto entries = log(session);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "Restore to '" + points[0].description + "': " + std::string(diagnostics::RESTORE_STARTED));
    EXPECT_EQ(entries[1].message, "Delete '" + points[1].description + "': " + std::string(diagnostics::DELETED_ONE));
    EXPECT_EQ(entries[2].message, "Delete all restore points: " + std::string(diagnostics::DELETED_ALL));
}

TEST_F(SystemRestorePage, AFailedListShowsNoPointsAndNoDialog) {
    pc->set_elevated(false);
    Session session(pc, add_system_restore_page, "system_restore");
    ASSERT_TRUE(pump_until([&] { return shows(session, NO_POINTS); }));
    EXPECT_EQ(session.confirmation(), nullptr);
    EXPECT_TRUE(status(session)->isHidden());
    EXPECT_TRUE(log(session).empty());
}

TEST_F(SystemRestorePage, AnActionThatEndsAfterThePageIsLeftIsStillLogged) {
    Session session(pc, add_system_restore_page, "system_restore");
    ASSERT_TRUE(pump_until([&] { return listed(session, 3); }));
    QTest::mouseClick(session.find<shell::GradientButton>("createRestorePoint"), Qt::LeftButton);
    session.dash->open_feature("home");
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    const auto entries = log(session);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Create restore point: Created restore point \"Quarvel backup\".");
}

TEST_F(SystemRestorePage, OffWindowsThePageOnlySaysSo) {
    Session session(pc, add_system_restore_page, "home");
    auto system = pc->system();
    system->windows = false;
    platform::ScopedSystem elsewhere(system);
    session.dash->open_feature("system_restore");
    EXPECT_TRUE(pump_until([&] { return shows(session, RESTORE_OFF_WINDOWS); }));
    EXPECT_EQ(session.find<QWidget>("createRestorePoint"), nullptr);
}

}  // namespace
}  // namespace quarvel::pages
