#include "pages/repair_boost_pages.h"
#include "pages/tweak_widgets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>

#include "shell/gradient_widgets.h"
#include "store/app_settings.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using testing::pump_until;
using testing::Session;

bool ran(platform::sim::SimPc& pc, const std::string& program) {
    const auto log = pc.command_log();
    return std::any_of(log.begin(), log.end(), [&](const platform::Args& args) {
        return !args.empty() && platform::sim::SimPc::program_name(args[0]) == program;
    });
}

class RepairBoostPages : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();
};

TEST_F(RepairBoostPages, RunRowsWorkOffTheUiThreadWithTheirButtonHeld) {
    Session session(pc, add_repair_boost_pages, "fix_repair");
    auto* run = session.find<shell::GradientButton>("run:Flush DNS cache");
    auto* result = session.find<QLabel>("result:Flush DNS cache");
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(session.confirmation(), nullptr);
    EXPECT_FALSE(run->isEnabled());  // until the worker's answer is back on this thread
    ASSERT_TRUE(pump_until([&] { return run->isEnabled(); }));
    EXPECT_TRUE(ran(*pc, "ipconfig"));
    EXPECT_TRUE(result->isVisible());
    EXPECT_FALSE(result->text().isEmpty());
    const auto log = session.dash->activity_log().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "Flush DNS cache: " + result->text().toStdString());
}

TEST_F(RepairBoostPages, CancellingADestructiveRowOrTheNetworkResetChangesNothing) {
    Session session(pc, add_repair_boost_pages, "fix_repair");
    pc->clear_command_log();
    for (const char* title : {"Clear temporary files", "Empty Recycle Bin", "Reset network stack (Winsock/TCP-IP)"}) {
        auto* run = session.find<shell::GradientButton>(QString("run:") + title);
        QTest::mouseClick(run, Qt::LeftButton);
        ASSERT_NE(session.confirmation(), nullptr) << title;
        session.answer(false);
        EXPECT_TRUE(run->isEnabled()) << title;
        EXPECT_TRUE(session.find<QLabel>(QString("result:") + title)->isHidden()) << title;
    }
    EXPECT_TRUE(pc->command_log().empty());
    EXPECT_TRUE(session.dash->activity_log().entries().empty());

    QTest::mouseClick(session.find<shell::GradientButton>("run:Reset network stack (Winsock/TCP-IP)"), Qt::LeftButton);
    session.answer(true);
    auto* result = session.find<QLabel>("result:Reset network stack (Winsock/TCP-IP)");
    ASSERT_TRUE(pump_until([&] { return result->text() != "Resetting network stack..."; }));
    EXPECT_TRUE(ran(*pc, "netsh"));
}

TEST_F(RepairBoostPages, PairedRowRecordsItsStateAndTheRedirectOpensItsPage) {
    Session session(pc, add_repair_boost_pages, "game_boost");
    auto* apply = session.find("apply:Windows Game Mode");
    auto* revert = session.find("revert:Windows Game Mode");
    ASSERT_TRUE(apply->isEnabled());
    EXPECT_FALSE(revert->isEnabled());
    apply->click();
    ASSERT_TRUE(pump_until([&] { return revert->isEnabled(); }));
    EXPECT_EQ(apply->text(), "Applied");
    EXPECT_TRUE(store::is_marked_applied("boost:Windows Game Mode"));

    // Switched off in Windows' own settings, then opened again: the page reads the
    // record, not Windows.
    pc->set_value(platform::Hive::HKCU, "Software\\Microsoft\\GameBar", "AllowAutoGameMode", platform::RegType::Dword,
                  std::uint64_t{0});
    session.dash->open_feature("game_boost");
    EXPECT_EQ(session.find("apply:Windows Game Mode")->text(), "Applied");
    EXPECT_TRUE(session.find("revert:Windows Game Mode")->isEnabled());

    auto* open = session.find("open:gpu_tweaks");
    EXPECT_EQ(open->text(), "Open Graphics");
    open->click();
    EXPECT_EQ(session.dash->active_key(), "gpu_tweaks");
}

// The widest a label starting with `text` is laid out on the page shown.
int laid_out_width(const Session& session, const QString& text) {
    QTest::qWait(20);  // let the layout settle
    int widest = -1;
    for (auto* label : session.dash->active_panel()->findChildren<QLabel*>()) {
        if (label->text().startsWith(text)) widest = std::max(widest, label->width());
    }
    return widest;
}

TEST_F(RepairBoostPages, LongRowTextsWrapAtTheirLimitsOnAWideWindow) {
    Session session(pc, add_repair_boost_pages, "game_boost");
    session.dash->resize(1900, 860);
    for (const auto& [text, limit] : std::vector<std::pair<QString, int>>{
             {"Drops launchers, updaters", 520}, {"Vendor-recommended", 560}, {"BIOS settings are", 560}}) {
        const int width = laid_out_width(session, text);
        EXPECT_GT(width, 0) << text.toStdString();
        EXPECT_LE(width, limit) << text.toStdString();
    }
    session.dash->open_feature("fix_repair");
    const int width = laid_out_width(session, "Resets Windows networking");
    EXPECT_GT(width, 0);
    EXPECT_LE(width, 560);
}

TEST(Paragraphs, ATextNarrowerThanItsLimitStaysOnOneLineAtTheWidthItAsksFor) {
    testing::test_app();
    for (const auto& tweak : tweaks::GENERAL_TWEAKS) {
        for (const TextStyle& style : {TextStyle{.px = 13, .bold = true}, TextStyle{.px = 9}, TextStyle{.px = 10}}) {
            QLabel* line = paragraph(QString::fromStdString(tweak.title), style, 2000, nullptr);
            const int one_line = line->heightForWidth(2000);
            EXPECT_EQ(line->heightForWidth(line->sizeHint().width()), one_line) << tweak.title << " at " << style.px;
            delete line;
        }
    }
}

}  // namespace
}  // namespace quarvel::pages
