// The Game Library page on the simulated PC: the scan and where its result lands,
// the add dialog with its detected and suggested titles, browsing for an
// executable, and Optimize / Revert on a card.

#include "pages/game_library_page.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QLabel>
#include <QLineEdit>

#include "games/game_library.h"
#include "platform/text.h"
#include "shell/gradient_widgets.h"
#include "shell/user_dialogs.h"
#include "store/app_settings.h"
#include "ui_test_support.h"
#include "../label_colour.h"

namespace quarvel::pages {
namespace {

using namespace config;
using testing::pump_until;
using testing::Session;

constexpr const char* PAGE = "game_library";

class GameLibraryPage : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();

    template <class Widget = QPushButton>
    static Widget* find(const Session& session, const QString& name) {
        return session.dash->active_panel()->findChild<Widget*>(name);
    }
    static QString text_of(const Session& session, const QString& name) {
        auto* label = find<QLabel>(session, name);
        return label ? label->text() : QString("(no label %1)").arg(name);
    }
    static bool tile_in_colour(QWidget* tile, std::string_view color) {
        return tile && tile->styleSheet().contains(QString::fromUtf8(color.data(), static_cast<int>(color.size())));
    }
    static QDialog* add_dialog() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "gameLibraryAddDialog" && widget->isVisible()) return qobject_cast<QDialog*>(widget);
        }
        return nullptr;
    }
    template <class Widget = QWidget>
    static Widget* in_dialog(const QString& name) {
        QDialog* dialog = add_dialog();
        return dialog ? dialog->findChild<Widget*>(name) : nullptr;
    }
    static void press(shell::GradientButton* button) { QTest::mousePress(button, Qt::LeftButton); }
    static QDialog* open_dialog(const Session& session) {
        press(find<shell::GradientButton>(session, "game_library:add_game"));
        pump_until([] { return in_dialog("game_library:looking") == nullptr && add_dialog(); });
        return add_dialog();
    }
    static std::vector<games::Game> stored() { return games::load_games(); }

    void library(const std::vector<games::Game>& games) {
        platform::ScopedSystem guard(pc->system());
        ASSERT_TRUE(games::save_games(games));
    }
};

TEST_F(GameLibraryPage, AScanAddsTheDetectedGamesOnceAndSaysWhatItFound) {
    library({{"COUNTER-STRIKE 2", "Steam", 32.0, true, false}});
    Session session(pc, add_game_library_page, PAGE);
    EXPECT_EQ(text_of(session, "game_library:count"), "1 games");
    auto* scan = find(session, "game_library:scan");

    scan->click();
    EXPECT_EQ(scan->text(), "Scanning...");
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_EQ(text_of(session, "game_library:status"), "Looking through Steam and Epic libraries...");
    ASSERT_TRUE(pump_until([&] { return scan->isEnabled(); }));
    EXPECT_EQ(scan->text(), "Scan for Games");
    EXPECT_EQ(text_of(session, "game_library:status"), "Found 4 new game(s).");
    EXPECT_TRUE(quarvel::testing::label_in_colour(find<QLabel>(session, "game_library:status"), COLOR_SUCCESS));
    EXPECT_EQ(text_of(session, "game_library:count"), "5 games");
    EXPECT_EQ(text_of(session, "game_library:name:1"), "Palworld");
    EXPECT_EQ(text_of(session, "game_library:size:1"), "Unknown");
    EXPECT_EQ(text_of(session, "game_library:name:2"), "Warhammer 40,000: Space Marine 2");
    EXPECT_EQ(text_of(session, "game_library:size:2"), "~62.5 GB");
    const std::vector<games::Game> expected{{"COUNTER-STRIKE 2", "Steam", 32.0, true, false},
                                            {"Palworld", "Steam", std::nullopt, false, false},
                                            {"Warhammer 40,000: Space Marine 2", "Steam", 62.5, false, false},
                                            {"Fortnite", "Epic Games", 30.6, false, false},
                                            {"Rocket League", "Epic Games", std::nullopt, false, false}};
    EXPECT_EQ(stored(), expected);

    scan->click();
    ASSERT_TRUE(pump_until([&] { return scan->isEnabled(); }));
    EXPECT_EQ(text_of(session, "game_library:status"), "No new games found.");
    EXPECT_EQ(text_of(session, "game_library:count"), "5 games");
}

TEST_F(GameLibraryPage, AScanThatEndsOnAnotherPageAddsNothing) {
    Session session(pc, add_game_library_page, PAGE);
    EXPECT_EQ(text_of(session, "game_library:empty"), "No games yet. Add one manually or scan for Steam / Epic installs.");
    // The result comes back through the UI thread's events: none has run yet.
    find(session, "game_library:scan")->click();
    session.dash->open_feature("home");
    ASSERT_TRUE(pump_until([&] { return session.dash->settled(); }));

    session.dash->open_feature(PAGE);
    EXPECT_EQ(find(session, "game_library:scan")->text(), "Scan for Games");
    EXPECT_TRUE(find(session, "game_library:scan")->isEnabled());
    EXPECT_EQ(text_of(session, "game_library:count"), "0 games");
    EXPECT_TRUE(stored().empty());
}

TEST_F(GameLibraryPage, TheDialogOffersDetectedGamesBeforeSuggestionsAndAUsedRowLeavesAtOnce) {
    library({{"counter-strike 2", "Steam", 32.0, false, false}});
    Session session(pc, add_game_library_page, PAGE);
    QDialog* dialog = open_dialog(session);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Add Game");
    EXPECT_EQ(dialog->size(), QSize(480, 560));
    EXPECT_TRUE(dialog->isModal());

    // The detected Fortnite stands in for the suggestion, with its measured size.
    auto* fortnite = in_dialog<QLabel>("game_library:detail:Fortnite");
    ASSERT_TRUE(fortnite);
    EXPECT_EQ(fortnite->text(), "Epic Games \xE2\x80\xA2 30.6 GB");
    EXPECT_EQ(in_dialog<QLabel>("game_library:detail:Rust")->text(), "Steam \xE2\x80\xA2 ~25.0 GB typical");
    EXPECT_EQ(in_dialog<QLabel>("game_library:detail:Palworld")->text(), "Steam \xE2\x80\xA2 size unknown");
    EXPECT_FALSE(in_dialog("game_library:candidate:Counter-Strike 2"));  // in the library already

    press(in_dialog<shell::GradientButton>("game_library:add:Rust"));
    ASSERT_TRUE(pump_until([] { return in_dialog("game_library:candidate:Rust") == nullptr; }));
    EXPECT_TRUE(add_dialog());
    EXPECT_EQ(text_of(session, "game_library:name:1"), "Rust");
    EXPECT_EQ(text_of(session, "game_library:count"), "2 games");
    EXPECT_EQ(stored().back(), (games::Game{"Rust", "Steam", 25.0, false, false}));

    in_dialog<QLineEdit>("game_library:search")->setText("  ROB ");
    EXPECT_TRUE(in_dialog("game_library:candidate:Roblox"));
    EXPECT_FALSE(in_dialog("game_library:candidate:Fortnite"));
    in_dialog<QLineEdit>("game_library:search")->setText("zzz");
    EXPECT_EQ(in_dialog<QLabel>("game_library:candidates-empty")->text(), "No matches.");

    in_dialog<QPushButton>("game_library:cancel")->click();
    ASSERT_TRUE(pump_until([] { return add_dialog() == nullptr; }));
}

TEST_F(GameLibraryPage, ASuggestedFortniteGetsItsBrandTileAndTypicalSize) {
    std::filesystem::remove_all(pc->folder(platform::KnownFolder::ProgramData) / "Epic");
    Session session(pc, add_game_library_page, PAGE);
    ASSERT_TRUE(open_dialog(session));
    press(in_dialog<shell::GradientButton>("game_library:add:Fortnite"));
    ASSERT_TRUE(pump_until([&] { return find<QLabel>(session, "game_library:name:0") != nullptr; }));
    EXPECT_EQ(text_of(session, "game_library:size:0"), "~39.3 GB");
    EXPECT_TRUE(tile_in_colour(find<QLabel>(session, "game_library:tile:0"), "#2A9D4E"));
    EXPECT_EQ(text_of(session, "game_library:tile:0"), "F");
}

TEST_F(GameLibraryPage, BrowsingAddsACustomGameOrSaysTheFileIsGone) {
    const std::filesystem::path folder = pc->folder(platform::KnownFolder::Desktop) / "Games" / "Cool";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "my_cool-game.exe", std::ios::binary) << "MZ";
    std::filesystem::path answer = folder / "gone.exe";
    Session session(pc, add_game_library_page, PAGE);
    shell::ScopedUserDialogs dialogs({.open_file = [&](QWidget*, const shell::OpenFileRequest& request) {
        EXPECT_EQ(request.title, "Select game executable");
        EXPECT_EQ(request.filter, "Executable (*.exe);;All files (*.*)");
        return std::optional(answer);
    }});
    ASSERT_TRUE(open_dialog(session));

    in_dialog<QPushButton>("game_library:browse")->click();
    EXPECT_EQ(in_dialog<QLabel>("game_library:dialog-status")->text(),
              QString::fromStdString("That file is no longer there: " + platform::path_utf8(answer)));
    EXPECT_TRUE(stored().empty());

    answer = folder / "my_cool-game.exe";
    in_dialog<QPushButton>("game_library:browse")->click();
    ASSERT_TRUE(pump_until([] { return add_dialog() == nullptr; }));
    ASSERT_TRUE(pump_until([&] { return !stored().empty(); }));
    EXPECT_EQ(stored(), (std::vector<games::Game>{{"My Cool Game", "Custom", 0.0, false, true}}));
    EXPECT_EQ(text_of(session, "game_library:name:0"), "My Cool Game");
    EXPECT_EQ(text_of(session, "game_library:size:0"), "Unknown");
}

TEST_F(GameLibraryPage, OptimizeRunsOffTheUiThreadWithTheCardHeldAndRevertOnlyForgets) {
    library({{"Rust", "Steam", 25.0, false, false}});
    Session session(pc, add_game_library_page, PAGE);
    find(session, "game_library:optimize:0")->click();
    EXPECT_EQ(find(session, "game_library:optimize:0")->text(), "Working...");
    EXPECT_FALSE(find(session, "game_library:optimize:0")->isEnabled());
    EXPECT_FALSE(find(session, "game_library:revert:0")->isEnabled());

    ASSERT_TRUE(pump_until([&] { return text_of(session, "game_library:status:0") == "Optimized"; }));
    EXPECT_TRUE(quarvel::testing::label_in_colour(find<QLabel>(session, "game_library:status:0"), COLOR_SUCCESS));
    EXPECT_TRUE(find(session, "game_library:revert:0")->isEnabled());
    EXPECT_TRUE(stored().front().optimized);
    auto log = session.dash->activity_log().entries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "Optimized Rust: applied Game Boost settings");
    EXPECT_FALSE(log.back().ok);  // the placeholders of the Game Boost list fail

    find(session, "game_library:revert:0")->click();
    EXPECT_EQ(text_of(session, "game_library:status:0"), "Not Optimized");
    EXPECT_FALSE(stored().front().optimized);
    log = session.dash->activity_log().entries();
    EXPECT_EQ(log.back().message, "Rust marked as not optimized");
    EXPECT_TRUE(log.back().ok);
}

}  // namespace
}  // namespace quarvel::pages
