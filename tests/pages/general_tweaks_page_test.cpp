#include "pages/general_tweaks_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shell/dashboard.h"
#include "shell/nav_row.h"
#include "store/app_settings.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using testing::pump_until;
using testing::Session;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The General tweaks page with its count and the sidebar badge.
struct TweaksSession : Session {
    explicit TweaksSession(const std::shared_ptr<platform::sim::SimPc>& pc)
        : Session(pc, add_general_tweaks_page, "general_tweaks") {}

    QString count() const { return find<QLabel>("tweak_count")->text(); }
    QString badge() const { return dash->nav_row("general_tweaks")->badge()->text(); }
};

class GeneralTweaksPageTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();
};

TEST_F(GeneralTweaksPageTest, OpensOnTheRememberedTabOrOnAllTweaksWithoutOne) {
    const std::pair<nlohmann::ordered_json, std::string> starts[] = {
        {{{"remember_settings", false}, {"tweaks_filter", "QOL"}}, "QOL"},
        {{{"remember_settings", false}}, "all"},
    };
    for (const auto& [prefs, filter] : starts) {
        SCOPED_TRACE(filter);
        Session session(pc, add_general_tweaks_page, "general_tweaks", prefs);
        auto cards = [&] {
            QList<QWidget*> found;
            for (auto* widget : session.dash->findChildren<QWidget*>()) {
                if (widget->objectName().startsWith("tweak_card:")) found.append(widget);
            }
            return found;
        };
        ASSERT_TRUE(pump_until([&] { return cards().size() == 33; }));
        EXPECT_TRUE(session.find(QString::fromStdString("tab:" + filter))->font().bold());
        const auto shown = std::count_if(tweaks::GENERAL_TWEAKS.begin(), tweaks::GENERAL_TWEAKS.end(),
                                         [&](const GeneralTweak& tweak) { return tweak_shown(tweak, filter, ""); });
        const auto built = cards();
        const auto visible = std::count_if(built.begin(), built.end(), [](QWidget* card) { return card->isVisible(); });
        EXPECT_EQ(visible, shown);
    }
}

TEST_F(GeneralTweaksPageTest, CardTextsWrapAtTheirWidthsAndShowEveryLineOnAWideWindow) {
    Session session(pc, add_general_tweaks_page, "general_tweaks");
    session.dash->resize(1900, 860);
    auto built = [&] {
        int cards = 0;
        for (auto* widget : session.dash->findChildren<QWidget*>()) cards += widget->objectName().startsWith("tweak_card:");
        return cards;
    };
    ASSERT_TRUE(pump_until([&] { return built() == 33; }));
    QTest::qWait(20);  // let the layout settle
    for (const auto& tweak : tweaks::GENERAL_TWEAKS) {
        SCOPED_TRACE(tweak.key);
        auto* card = session.find<QWidget>(QString::fromStdString("tweak_card:" + tweak.key));
        if (!card->isVisible()) continue;
        for (auto* label : card->findChildren<QLabel*>()) {
            const std::string text = label->text().toStdString();
            if (text == tweak.title) {
                EXPECT_LE(label->width(), 190);
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));  // no line cut off
            } else if (text == tweak.description) {
                EXPECT_LE(label->width(), 268);
            }
        }
    }
}

TEST_F(GeneralTweaksPageTest, ApplyAndRevertFollowTheCountTheBadgeAndAppliedJson) {
    std::filesystem::path applied_file;
    {
        TweaksSession first(pc);
        applied_file = store::config_dir() / "applied.json";
        ASSERT_TRUE(pump_until([&] { return first.find("apply:disable_cortana") != nullptr; }));
        EXPECT_EQ(first.count(), "0");

        first.find("apply:disable_cortana")->click();
        ASSERT_TRUE(pump_until([&] { return first.count() == "1"; }));
        EXPECT_EQ(first.badge(), "1/33");
        EXPECT_EQ(first.find("apply:disable_cortana")->text(), "Applied");
        EXPECT_FALSE(first.find("apply:disable_cortana")->isEnabled());
        EXPECT_NE(read_file(applied_file).find("\"tweak:disable_cortana\""), std::string::npos);
    }

    // The next start, on a machine where the value was put back behind the program's
    // back: the record alone keeps the card applied, and Revert undoes it.
    auto restarted = platform::sim::SimPc::create();
    {
        platform::ScopedSystem look(restarted->system());
        std::filesystem::create_directories(store::config_dir());
        std::filesystem::copy_file(applied_file, store::config_dir() / "applied.json");
        applied_file = store::config_dir() / "applied.json";
    }
    TweaksSession second(restarted);
    ASSERT_TRUE(pump_until([&] { return second.find("revert:disable_cortana") != nullptr; }));
    EXPECT_EQ(second.count(), "1");
    EXPECT_EQ(second.badge(), "1/33");
    ASSERT_TRUE(second.find("revert:disable_cortana")->isEnabled());

    second.find("revert:disable_cortana")->click();
    ASSERT_TRUE(pump_until([&] { return second.count() == "0"; }));
    EXPECT_EQ(second.badge(), "0/33");
    EXPECT_EQ(second.find("apply:disable_cortana")->text(), "Apply");
    EXPECT_EQ(read_file(applied_file).find("tweak:disable_cortana"), std::string::npos);
}

TEST_F(GeneralTweaksPageTest, ApplyAllAsksOnceNamingTheHighRiskTweaksThenRevertAllUndoesIt) {
    TweaksSession session(pc);
    ASSERT_TRUE(pump_until([&] { return session.find<QWidget>("apply_all") != nullptr; }));
    QTest::mouseClick(session.find<QWidget>("apply_all"), Qt::LeftButton);
    QDialog* ask = session.confirmation();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->findChild<QLabel*>("confirmMessage")->text().endsWith("This includes 2 high-risk tweak(s)."));
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return session.count() == "33"; }));
    EXPECT_EQ(session.badge(), "33/33");
    EXPECT_EQ(store::load_applied().size(), 33u);

    // Nothing left to apply: no question at all.
    QTest::mouseClick(session.find<QWidget>("apply_all"), Qt::LeftButton);
    EXPECT_EQ(session.confirmation(), nullptr);

    session.find("revert_all")->click();
    ASSERT_NE(session.confirmation(), nullptr);
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return session.count() == "0"; }));
    EXPECT_TRUE(store::load_applied().empty());
}

TEST_F(GeneralTweaksPageTest, SearchHidesCardsWithoutDestroyingThem) {
    TweaksSession session(pc);
    ASSERT_TRUE(pump_until([&] { return session.find<QWidget>("tweak_card:disable_network_data_usage") != nullptr; }));
    auto* search = session.dash->findChild<QLineEdit*>();
    QTest::keyClicks(search, "ssd");
    QWidget* sysmain = session.find<QWidget>("tweak_card:disable_sysmain");
    QWidget* cortana = session.find<QWidget>("tweak_card:disable_cortana");
    EXPECT_TRUE(sysmain->isVisible());
    EXPECT_FALSE(cortana->isVisible());
    search->clear();
    QTest::keyClicks(search, " ");
    EXPECT_EQ(session.find<QWidget>("tweak_card:disable_cortana"), cortana);
    EXPECT_TRUE(cortana->isVisible());
}

TEST_F(GeneralTweaksPageTest, TabsWrapOntoAnotherRowWhenTheWindowIsNarrow) {
    TweaksSession session(pc);
    const auto same_row = [&] { return session.find("tab:all")->y() == session.find("tab:Network")->y(); };
    EXPECT_TRUE(pump_until(same_row));
    session.dash->resize(900, 730);
    EXPECT_TRUE(pump_until([&] { return !same_row(); }));
    QWidget* network = session.find("tab:Network");
    EXPECT_LE(network->mapTo(session.dash.get(), network->rect().bottomRight()).x(), session.dash->width());
}

}  // namespace
}  // namespace quarvel::pages
