#include "store/app_settings.h"

#include <gtest/gtest.h>

#include <thread>

#include "test_support.h"

namespace quarvel::store {
namespace {

using testing::SimulatedHome;

TEST(Preferences, MissingOrDamagedFileGivesTheDefaultsInOrder) {
    SimulatedHome home;
    const std::vector<std::string> expected_order{"remember_settings", "last_page",   "tweaks_filter",
                                                  "debloat_filter",    "debloat_sort", "auto_admin",
                                                  "dismissed_update",  "installer_size", "exe_stamp"};
    for (const char* content : {"", "[1, 2]", "{not json", "\xEF\xBB\xBF{\"last_page\": \"bios\"}"}) {
        if (*content) home.write("settings.json", content);
        const Json prefs = load_prefs();
        std::vector<std::string> order;
        for (const auto& [key, value] : prefs.items()) order.push_back(key);
        EXPECT_EQ(order, expected_order) << content;
        EXPECT_EQ(prefs, default_prefs()) << content;
    }
}

TEST(Preferences, KnownMembersReplaceDefaultsUnchangedAndOthersAreDropped) {
    SimulatedHome home;
    home.write("settings.json", R"({"last_page": "bios", "auto_admin": 0, "stranger": 1})");
    Json prefs = load_prefs();
    EXPECT_EQ(prefs["last_page"], "bios");
    EXPECT_EQ(prefs["auto_admin"], 0);  // kept as the number it was
    EXPECT_FALSE(prefs.contains("stranger"));
    ASSERT_TRUE(save_prefs(prefs));
    EXPECT_EQ(home.read("settings.json").find("stranger"), std::string::npos);
}

TEST(Preferences, ForgettingWritesOnlyTheAlwaysKeptKeys) {
    SimulatedHome home;
    Json prefs = default_prefs();
    prefs["remember_settings"] = false;
    prefs["last_page"] = "bios";
    prefs["dismissed_update"] = "2.2#3";
    ASSERT_TRUE(save_prefs(prefs));
    EXPECT_EQ(home.read("settings.json"),
              "{\r\n  \"remember_settings\": false,\r\n  \"auto_admin\": true,\r\n  \"dismissed_update\": \"2.2#3\","
              "\r\n  \"installer_size\": 0,\r\n  \"exe_stamp\": \"\"\r\n}");

    ASSERT_TRUE(save_prefs(Json{{"remember_settings", false}}));
    const auto stored = read_json_file(home.file("settings.json"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (Json{{"remember_settings", false}, {"auto_admin", true}, {"dismissed_update", ""},
                             {"installer_size", 0}, {"exe_stamp", ""}}));
}

TEST(Preferences, NonAsciiIsWrittenAsEscapes) {
    SimulatedHome home;
    Json prefs = default_prefs();
    prefs["exe_stamp"] = "Spiele \xC3\xBC";
    ASSERT_TRUE(save_prefs(prefs));
    EXPECT_NE(home.read("settings.json").find(R"("Spiele \u00fc")"), std::string::npos);
    EXPECT_EQ(load_prefs()["exe_stamp"], "Spiele \xC3\xBC");
}

TEST(Preferences, AutoAdminJudgement) {
    SimulatedHome home;
    const std::vector<std::pair<std::string, bool>> cases{
        {"false", false}, {"null", false},   {"0", false},     {"\"\"", false}, {"[]", false},
        {"{}", false},    {"true", true},    {"1", true},      {"\"no\"", true}, {"[0]", true},
    };
    for (const auto& [value, enabled] : cases) {
        home.write("settings.json", "{\"auto_admin\": " + value + "}");
        EXPECT_EQ(is_auto_admin_enabled(), enabled) << value;
    }
}

TEST(Preferences, AutoAdminPersistsWhenNothingElseIsRemembered) {
    SimulatedHome home;
    home.write("settings.json", R"({"remember_settings": false, "last_page": "bios"})");
    ASSERT_TRUE(set_auto_admin(false));
    EXPECT_FALSE(is_auto_admin_enabled());
    EXPECT_EQ(load_prefs()["last_page"], "home");
    ASSERT_TRUE(clear_prefs());
    EXPECT_TRUE(is_auto_admin_enabled());
    EXPECT_TRUE(clear_prefs());  // nothing to delete is no failure
}

TEST(AppliedState, FirstMarkCreatesTheFolderAndAnEmptyRecordIsABareArray) {
    SimulatedHome home;
    ASSERT_FALSE(std::filesystem::exists(config_dir()));
    mark_applied("tweak:disable_game_dvr");
    EXPECT_EQ(home.read("applied.json"), "[\r\n  \"tweak:disable_game_dvr\"\r\n]");
    mark_reverted("tweak:disable_game_dvr");
    EXPECT_EQ(home.read("applied.json"), "[]");
    EXPECT_FALSE(std::filesystem::exists(home.file("applied.tmp")));
}

TEST(AppliedState, RecordIsSortedByCharacterCodeAndHoldsEachKeyOnce) {
    SimulatedHome home;
    for (const char* key : {"tweak:disable_animations", "net:tcp", "gpu:power_mode:AMD", "gpu:fxaa", "net:tcp"}) {
        mark_applied(key);
    }
    EXPECT_EQ(*read_json_file(home.file("applied.json")),
              (Json{"gpu:fxaa", "gpu:power_mode:AMD", "net:tcp", "tweak:disable_animations"}));
    const std::string before = home.read("applied.json");
    mark_reverted("bios:nx_dep");
    EXPECT_EQ(home.read("applied.json"), before);
    EXPECT_TRUE(is_marked_applied("net:tcp"));
    EXPECT_FALSE(is_marked_applied("bios:nx_dep"));
}

TEST(AppliedState, DamagedRecordReadsEmptyAndIsRewrittenAsAnArray) {
    for (const char* damaged : {R"({"tweak:a": true})", "[\"tweak:a\"", "\xEF\xBB\xBF[\"tweak:a\"]"}) {
        SimulatedHome home;
        home.write("applied.json", damaged);
        EXPECT_TRUE(load_applied().empty()) << damaged;
        mark_applied("net:nagle");
        EXPECT_EQ(*read_json_file(home.file("applied.json")), Json{"net:nagle"}) << damaged;
    }
}

TEST(AppliedState, FailedSaveKeepsTheNewSetInMemoryAndTheOldFile) {
    SimulatedHome home;
    mark_applied("net:tcp");
    // A folder where the temporary file must go makes the write fail.
    std::filesystem::create_directories(home.file("applied.tmp") / "blocker");
    mark_applied("net:nagle");
    EXPECT_TRUE(is_marked_applied("net:nagle"));
    EXPECT_EQ(*read_json_file(home.file("applied.json")), Json{"net:tcp"});
}

// Saving never raises: a text that is not UTF-8 has no stored form, so the save
// fails and each file keeps its content.
TEST(Store, ATextThatIsNotUtf8FailsTheSaveAndLeavesTheFile) {
    SimulatedHome home;
    const std::string not_utf8 = "bios\xFF";
    ASSERT_TRUE(save_prefs(default_prefs()));
    const std::string settings = home.read("settings.json");
    Json prefs = default_prefs();
    prefs["last_page"] = not_utf8;
    EXPECT_FALSE(save_prefs(prefs));
    EXPECT_EQ(home.read("settings.json"), settings);

    mark_applied("net:tcp");
    EXPECT_NO_THROW(mark_applied("boost:" + not_utf8));
    EXPECT_TRUE(is_marked_applied("boost:" + not_utf8));
    EXPECT_EQ(*read_json_file(home.file("applied.json")), Json{"net:tcp"});
}

TEST(AppliedState, ConcurrentMarksFromManyThreadsAllReachTheFile) {
    SimulatedHome home;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) mark_applied("tweak:t" + std::to_string(t) + "_" + std::to_string(i));
        });
    }
    for (auto& thread : threads) thread.join();
    const auto stored = read_json_file(home.file("applied.json"));
    ASSERT_TRUE(stored && stored->is_array());
    EXPECT_EQ(stored->size(), 80u);
}

TEST(AppliedState, EachHomeReadsItsOwnRecord) {
    SimulatedHome first;
    mark_applied("net:tcp");
    {
        SimulatedHome second;
        EXPECT_FALSE(is_marked_applied("net:tcp"));
    }
    EXPECT_TRUE(is_marked_applied("net:tcp"));
}

}  // namespace
}  // namespace quarvel::store
