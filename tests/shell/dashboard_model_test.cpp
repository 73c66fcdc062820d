#include <gtest/gtest.h>

#include <thread>

#include "shell/activity_log.h"
#include "shell/config.h"
#include "shell/dashboard_model.h"
#include "shell/nav_tables.h"

namespace quarvel::shell {
namespace {

TEST(NavTables, EveryRowIsAPageAndEveryPageHasARow) {
    auto rows = nav_rows();
    ASSERT_EQ(rows.size(), FEATURE_META.size());
    for (const auto& row : rows) EXPECT_NE(feature_meta(row.key), nullptr) << row.key;
    EXPECT_EQ(feature_meta("nowhere"), nullptr);
}

TEST(NavTables, RowColoursRunTheBrandGradientFromHomeToAbout) {
    auto colours = nav_row_colors();
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), (std::pair<std::string, std::string>{"home", "#00aefe"}));
    EXPECT_EQ(colours.back(), (std::pair<std::string, std::string>{"about", "#8e20fe"}));
}

TEST(NavTables, EmojiLoseTheirVariationSelectors) {
    EXPECT_EQ(plain_emoji("⏱️"), "⏱");
    EXPECT_EQ(plain_emoji("🏠"), "🏠");
}

TEST(StartPage, RemembersOnlyAKnownPageWhileRememberingIsOn) {
    struct Case {
        bool remember;
        std::optional<std::string> last;
        const char* expected;
    };
    const Case cases[] = {
        {true, "networking", "networking"},
        {false, "networking", "home"},
        {true, "no_such_page", "home"},
        {true, std::nullopt, "home"},
    };
    for (const auto& c : cases) EXPECT_EQ(start_page(c.remember, c.last), c.expected);
}

TEST(Badges, CountsAndTheirColours) {
    EXPECT_EQ(badge_fill(false), "#451583");
    auto none = count_badge(0, 0);
    EXPECT_EQ(none.text, "0/0");
    EXPECT_EQ(none.fill, "#451583");
    EXPECT_FALSE(none.complete);
    auto all = count_badge(12, 12);
    EXPECT_EQ(all.text, "12/12");
    EXPECT_EQ(all.fill, config::COLOR_ACCENT_VIOLET);
    EXPECT_TRUE(all.complete);
    EXPECT_EQ(count_badge(3, 12).fill, "#451583");
}

TEST(NavRows, ActiveRowTakesItsGradientColourAndHoverLightensTheRest) {
    EXPECT_EQ(nav_hover_fill(), "#0d1128");
    auto active = nav_row_look(true, true, "#1f7bff");
    EXPECT_EQ(active.background, config::COLOR_BG_CARD);
    EXPECT_EQ(active.icon, "#1f7bff");
    EXPECT_TRUE(active.bold);
    auto hovered = nav_row_look(false, true, "#1f7bff");
    EXPECT_EQ(hovered.background, "#0d1128");
    EXPECT_EQ(hovered.icon, config::COLOR_TEXT);
    auto idle = nav_row_look(false, false, "#1f7bff");
    EXPECT_EQ(idle.background, config::COLOR_BG_PANEL);
    EXPECT_EQ(idle.label, config::COLOR_TEXT_DIM);
    EXPECT_FALSE(idle.bold);
}

TEST(UserCard, InitialAndNameWithAndWithoutNames) {
    EXPECT_EQ(user_initial(UserNames{"nova", "nova_01"}), "N");
    EXPECT_EQ(user_initial(UserNames{"", "zed"}), "Z");
    EXPECT_EQ(user_initial(UserNames{"Élan", ""}), "É");
    EXPECT_EQ(user_initial(UserNames{"élodie", ""}), "É");
    EXPECT_EQ(user_initial(UserNames{"дима", ""}), "Д");
    EXPECT_EQ(user_initial(UserNames{"ßen", ""}), "S");
    EXPECT_EQ(user_initial(UserNames{"\xF0\x9D\x94\xB8x", ""}), "\xF0\x9D\x94\xB8") << "a letter beyond 16 bits stays whole";
    EXPECT_EQ(user_initial(UserNames{"", ""}), "?");
    EXPECT_EQ(user_initial(std::nullopt), "?");
    EXPECT_EQ(user_display_name(UserNames{"Nova", "nova_01"}), "Nova");
    EXPECT_EQ(user_display_name(UserNames{"", "nova_01"}), "@nova_01");
    EXPECT_EQ(user_display_name(std::nullopt), "Not signed in");
}

TEST(Wheel, WholeNotchesScrollAndSmallDeltasAddUp) {
    WheelRemainder wheel;
    EXPECT_EQ(wheel.units(240), -2);  // two notches up
    EXPECT_EQ(wheel.units(60), 0);
    EXPECT_EQ(wheel.units(60), -1);   // the carried half notch completes one
    for (int i = 0; i < 14; ++i) EXPECT_EQ(wheel.units(-8), 0);
    EXPECT_EQ(wheel.units(-8), 1);    // fifteen touchpad steps of 8 are one notch down
    EXPECT_EQ(wheel.units(100), 0);
    EXPECT_EQ(wheel.units(-100), 0);  // turning back drops the other way's remainder
    EXPECT_EQ(wheel.units(-20), 1);
}

TEST(Prefs, RememberSavesAtOnceSoonWaitsForFlushAndForgetfulnessStillSavesTheAlwaysKeptMemory) {
    int saves = 0;
    nlohmann::ordered_json saved;
    PrefsKeeper keeper({{"remember_settings", true}, {"last_page", "home"}}, [&](const auto& prefs) {
        ++saves;
        saved = prefs;
        return true;
    });
    keeper.remember_soon(store::PrefChanges().set(store::LAST_PAGE, "networking"));
    EXPECT_TRUE(keeper.pending());
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(keeper.flush());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(saved["last_page"], "networking");
    keeper.remember(store::PrefChanges().set(store::TWEAKS_FILTER, "Gaming"));
    EXPECT_EQ(saves, 2);
    keeper.remember(store::PrefChanges().set(store::REMEMBER_SETTINGS, false).set(store::LAST_PAGE, "about"));
    EXPECT_EQ(keeper.prefs().get(store::LAST_PAGE), "about");
    // The update memory must outlive a restart even then; the saver keeps only such keys.
    keeper.remember_soon(store::PrefChanges().set(store::DISMISSED_UPDATE, "build-7"));
    EXPECT_TRUE(keeper.flush());
    EXPECT_EQ(saves, 4);
    EXPECT_EQ(saved["dismissed_update"], "build-7");
    EXPECT_EQ(saved["remember_settings"], false);
}

TEST(Prefs, OnceSavingStoppedNothingIsSavedAgain) {
    int saves = 0;
    PrefsKeeper keeper({{"remember_settings", true}}, [&](const auto&) { return ++saves, true; });
    keeper.remember_soon(store::PrefChanges().set(store::LAST_PAGE, "about"));
    keeper.stop_saving();
    EXPECT_FALSE(keeper.pending());
    keeper.remember(store::PrefChanges().set(store::DISMISSED_UPDATE, "build-7"));
    EXPECT_FALSE(keeper.flush());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(keeper.prefs().get(store::DISMISSED_UPDATE), "build-7");  // still read as set
}

TEST(ActivityLog, ConcurrentAppendsKeepWholeEntriesAndNewestCountsFromTheEnd) {
    ActivityLog log;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&log, w] {
            for (int i = 0; i < 200; ++i) log.append({"12:00", "writer " + std::to_string(w), w % 2 == 0});
        });
    }
    for (auto& writer : writers) writer.join();
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 800u);
    for (const auto& entry : entries) EXPECT_EQ(entry.ok, entry.message == "writer 0" || entry.message == "writer 2");
    log.append({"12:01", "last", true});
    auto newest = log.newest(6);
    ASSERT_EQ(newest.size(), 6u);
    EXPECT_EQ(newest.back().message, "last");
    EXPECT_EQ(log.newest(1000).size(), 801u);
}

TEST(ActivityLog, TimeIsTwoDigitHoursAndMinutes) {
    auto text = local_clock_text(std::chrono::system_clock::now());
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(text[2], ':');
}

}  // namespace
}  // namespace quarvel::shell
