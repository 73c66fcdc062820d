// The Graphics page on the simulated PC: detection off the UI thread, the rows
// through the real driver-settings worker, the batches, and a layout that clips no
// text.

#include "pages/graphics_page.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "../graphics/worker_child.h"
#include "pages/graphics_model.h"
#include "platform/sim/sim_graphics.h"
#include "platform/sim/sim_restore.h"
#include "shell/gradient_widgets.h"
#include "store/app_settings.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using testing::pump_until;
using testing::Session;

class GraphicsPage : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();

    void SetUp() override { graphics::testing::start_workers_in_process(*pc); }

    void set_graphics(const nlohmann::ordered_json& members) {
        std::lock_guard lock(pc->lock());
        for (const auto& [name, value] : members.items()) pc->state()["graphics"][name] = value;
        pc->changed();
    }

    // Opens the page and waits for the detected card's content.
    std::unique_ptr<Session> open_detected() {
        auto session = std::make_unique<Session>(pc, add_graphics_page, std::string(GPU_PAGE_KEY));
        EXPECT_TRUE(pump_until([&] { return session->find<QLabel>("info:GPU") != nullptr; }));
        EXPECT_TRUE(pump_until([&] { return session->dash->settled(); }));
        return session;
    }

    static bool shows_text(const Session& session, const QString& text) {
        for (QLabel* label : session.dash->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) return true;
        }
        return false;
    }

    static QString status(const Session& session, const std::string& row) {
        return session.find<QLabel>(QString::fromStdString("status:" + row))->text();
    }

    int worker_starts() {
        int starts = 0;
        for (const auto& args : pc->command_log()) starts += platform::sim::SimPc::program_name(args[0]) == "quarvel";
        return starts;
    }
};

TEST_F(GraphicsPage, DetectsTheCardOffTheUiThreadAndRetitlesTheTopBar) {
    Session session(pc, add_graphics_page, std::string(GPU_PAGE_KEY));
    EXPECT_NE(session.find<QLabel>("gpu:detecting"), nullptr);
    ASSERT_TRUE(pump_until([&] { return session.find<QLabel>("info:GPU") != nullptr; }));
    EXPECT_EQ(session.find<QLabel>("info:GPU")->text(), "NVIDIA GeForce RTX 4070");
    EXPECT_EQ(session.find<QLabel>("info:VRAM")->text(), "12.0 GB");
    EXPECT_TRUE(shows_text(session, "Nvidia"));

    // The kept card: a later visit builds at once, under the frame's own title.
    session.dash->open_feature("home");
    pc->clear_command_log();
    session.dash->open_feature(std::string(GPU_PAGE_KEY));
    EXPECT_NE(session.find<QLabel>("info:GPU"), nullptr);
    EXPECT_TRUE(shows_text(session, "Graphics"));
}

TEST_F(GraphicsPage, ADetectionThatLandsAfterTheUserLeftIsDropped) {
    Session session(pc, add_graphics_page, std::string(GPU_PAGE_KEY));
    session.dash->open_feature("home");  // before the detection's answer can land
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));
    session.dash->open_feature(std::string(GPU_PAGE_KEY));
    EXPECT_NE(session.find<QLabel>("gpu:detecting"), nullptr);
    EXPECT_TRUE(pump_until([&] { return session.find<QLabel>("info:GPU") != nullptr; }));
}

TEST_F(GraphicsPage, AnIntelCardGetsTheSupportLineAndNoDriverOrOptimisations) {
    set_graphics({{"nvidia_smi", false},
                  {"video_controller", {{"Name", "Intel(R) UHD Graphics 770"}, {"AdapterRAM", 0}}}});
    auto session = open_detected();
    EXPECT_EQ(session->find<QLabel>("info:STATUS")->text(), "No Supported GPU Detected");
    EXPECT_EQ(session->find<QLabel>("info:VRAM")->text(), "Unknown");
    EXPECT_TRUE(shows_text(*session, QString::fromUtf8(GPU_UNSUPPORTED.data(), GPU_UNSUPPORTED.size())));
    EXPECT_EQ(session->find<shell::GradientButton>("driver:button"), nullptr);
    EXPECT_EQ(session->find("gpu:revert_all"), nullptr);
}

TEST_F(GraphicsPage, AProfileRowAppliesAndRevertsThroughTheWorkerAndRecordsIt) {
    auto session = open_detected();
    EXPECT_EQ(worker_starts(), 0) << "building the page asks the driver nothing";
    QPushButton* apply = session->find("apply:vertical_sync");
    QPushButton* revert = session->find("revert:vertical_sync");
    ASSERT_TRUE(apply && revert);
    EXPECT_FALSE(revert->isEnabled());

    apply->click();
    EXPECT_EQ(status(*session, "vertical_sync"), "Talking to the driver...");
    EXPECT_FALSE(apply->isEnabled());
    ASSERT_TRUE(pump_until([&] { return apply->text() == "Applied"; }));
    EXPECT_TRUE(revert->isEnabled());
    EXPECT_EQ(status(*session, "vertical_sync"), "\xE2\x97\x8F Applied");
    EXPECT_TRUE(store::is_marked_applied("gpu:vertical_sync"));
    EXPECT_EQ(platform::sim::nvidia_profile_values(*pc).at(0x00A879CF), 0x08416747u);
    const auto log = session->dash->activity_log().entries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message,
              "Vertical Sync (V-Sync): Applied \xE2\x80\x94 confirmed by the driver (driver reports 138504007).");

    revert->click();
    ASSERT_TRUE(pump_until([&] { return apply->text() == "Apply" && apply->isEnabled(); }));
    EXPECT_FALSE(store::is_marked_applied("gpu:vertical_sync"));
    EXPECT_TRUE(platform::sim::nvidia_profile_values(*pc).empty());
}

TEST_F(GraphicsPage, RowsStartFromTheRecordAndTheLiveCheckCorrectsOnlyThePowerRow) {
    {
        platform::ScopedSystem machine(pc->system());
        store::mark_applied("gpu:fxaa");
        store::mark_applied("gpu:power_mode:NVIDIA");
    }
    auto session = open_detected();
    EXPECT_EQ(session->find("apply:fxaa")->text(), "Applied");
    EXPECT_EQ(worker_starts(), 0);
    // The live check reads false, and the record still holds the key: put back
    // behind the program's back, until the user applies it again.
    ASSERT_TRUE(pump_until([&] { return session->find("apply:power_mode")->text() == "Re-apply"; }));
    EXPECT_EQ(status(*session, "power_mode"), "Reset by Windows");
    EXPECT_TRUE(session->find("revert:power_mode")->isEnabled());
    session->find("apply:power_mode")->click();
    ASSERT_TRUE(pump_until([&] { return session->find("apply:power_mode")->text() == "Applied"; }));
    EXPECT_TRUE(store::is_marked_applied("gpu:power_mode:NVIDIA"));

    // A failed driver call leaves the record's state and shows why.
    set_graphics({{"nvapi", false}});
    session->find("revert:fxaa")->click();
    ASSERT_TRUE(pump_until([&] { return session->find("revert:fxaa")->isEnabled(); }));
    EXPECT_EQ(status(*session, "fxaa"), "nvapi64.dll not found \xE2\x80\x94 is the NVIDIA driver installed?");
    EXPECT_EQ(session->find("apply:fxaa")->text(), "Applied");
    EXPECT_TRUE(store::is_marked_applied("gpu:fxaa"));
}

TEST_F(GraphicsPage, ApplyAllRunsOneBatchWithTheResetHeldOff) {
    set_graphics({{"nvapi", false}});
    auto session = open_detected();
    auto* apply_all = session->find<shell::GradientButton>("gpu:apply_all");
    QPushButton* revert_all = session->find("gpu:revert_all");
    ASSERT_TRUE(apply_all && revert_all);

    QTest::mousePress(apply_all, Qt::LeftButton);
    ASSERT_NE(session->confirmation(), nullptr);
    session->answer(true);
    // First the restore point, then the rows: the buttons stay off all along.
    EXPECT_TRUE(apply_all->text().startsWith("Applying... ") || session->find<QLabel>("gpu:batch_status")->isVisible());
    EXPECT_FALSE(apply_all->isEnabled());
    EXPECT_FALSE(revert_all->isEnabled());
    ASSERT_TRUE(pump_until([&] { return apply_all->isEnabled(); }));
    EXPECT_EQ(apply_all->text(), QString::fromUtf8(APPLY_ALL_LABEL.data(), APPLY_ALL_LABEL.size()));
    EXPECT_TRUE(revert_all->isEnabled());
    EXPECT_FALSE(session->find<QLabel>("gpu:batch_status")->isVisible());
    EXPECT_EQ(platform::sim::restore_points(*pc).back().description, "Quarvel: before Apply all recommended settings");

    EXPECT_EQ(session->find("apply:power_mode")->text(), "Applied");
    EXPECT_TRUE(store::is_marked_applied("gpu:power_mode:NVIDIA"));
    for (const auto& row : GPU_NVIDIA_PROFILE_ROWS) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(status(*session, row.key), "nvapi64.dll not found \xE2\x80\x94 is the NVIDIA driver installed?");
        EXPECT_EQ(session->find(QString::fromStdString("apply:" + row.key))->text(), "Apply");
        EXPECT_FALSE(store::is_marked_applied("gpu:" + row.key));
    }
}

TEST_F(GraphicsPage, RevertAllHandsEverythingBackAndRebuildsThePage) {
    auto session = open_detected();
    QTest::mousePress(session->find<shell::GradientButton>("gpu:apply_all"), Qt::LeftButton);
    session->answer(true);
    ASSERT_TRUE(pump_until([&] { return session->find<shell::GradientButton>("gpu:apply_all")->isEnabled(); }));
    EXPECT_EQ(platform::sim::nvidia_profile_values(*pc).size(), GPU_NVIDIA_PROFILE_ROWS.size());

    QPointer<QPushButton> revert_all = session->find("gpu:revert_all");
    revert_all->click();
    session->answer(true);
    EXPECT_FALSE(revert_all->isEnabled());
    EXPECT_FALSE(session->find<shell::GradientButton>("gpu:apply_all")->isEnabled());
    ASSERT_TRUE(pump_until([&] { return !revert_all && session->dash->settled(); })) << "the page is built anew";
    EXPECT_TRUE(platform::sim::nvidia_profile_values(*pc).empty());
    EXPECT_TRUE(store::load_applied().empty());
    EXPECT_EQ(session->find("apply:fxaa")->text(), "Apply");
    EXPECT_TRUE(session->find("gpu:revert_all")->isEnabled());
}

TEST_F(GraphicsPage, ThePanelButtonOpensNvidiasControlPanel) {
    auto session = open_detected();
    session->find("panel:NVIDIA Control Panel")->click();
    ASSERT_TRUE(pump_until([&] { return session->dash->settled(); }));
    const auto calls = pc->shell_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().target, "nvidia-control-panel:");
    EXPECT_EQ(session->dash->activity_log().entries().back().message, "Opened NVIDIA Control Panel.");
}

TEST_F(GraphicsPage, NoWrappedTextIsCutShortInANarrowOrAWideWindow) {
    auto session = open_detected();
    for (int width : {900, 1280, 1900}) {
        session->dash->resize(width, 860);
        // Layout requests are posted events: handle them until none is left.
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
        for (QLabel* label : session->dash->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->wordWrap() || label->text().isEmpty()) continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->text().toStdString() << " at " << width;
        }
    }
}

}  // namespace
}  // namespace quarvel::pages
