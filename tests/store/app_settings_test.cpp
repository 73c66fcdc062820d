#include "store/app_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <thread>

#include "platform/crypto.h"
#include "platform/native.h"
#include "platform/process_environment.h"
#include "platform/text.h"
#include "store/json_file.h"
#include "tweaks/change_journal.h"

#include "../small_stack.h"
#include "test_support.h"

namespace quarvel::store {
namespace {

using testing::SimulatedHome;

TEST(Preferences, MissingOrDamagedFileGivesTheDefaultsInOrder) {
    SimulatedHome home;
    const std::vector<std::string> expected_order{"remember_settings", "last_page",   "tweaks_filter",
                                                  "debloat_filter",    "debloat_sort", "auto_admin",
                                                  "dismissed_update",  "installer_size", "exe_stamp",
                                                  "restore_point_before_batch"};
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
              "\r\n  \"installer_size\": 0,\r\n  \"exe_stamp\": \"\",\r\n  \"restore_point_before_batch\": true\r\n}");

    ASSERT_TRUE(save_prefs(Json{{"remember_settings", false}}));
    const auto stored = read_json_file(home.file("settings.json"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (Json{{"remember_settings", false}, {"auto_admin", true}, {"dismissed_update", ""},
                             {"installer_size", 0}, {"exe_stamp", ""}, {"restore_point_before_batch", true}}));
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
    EXPECT_EQ(home.leftovers(), std::vector<std::string>{});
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

// Windows keeps a file's write time on a clock of about 15 ms and tells no file
// identity without opening it: another process's record of the same size,
// written within one tick, has the version this process cached.
TEST(AppliedState, AChangeStartsFromTheFileEvenWhenItsVersionLooksUnchanged) {
    SimulatedHome home;
    mark_applied("tweak:a");
    const auto file = home.file("applied.json");
    const auto written = std::filesystem::last_write_time(file);
    std::string other = home.read("applied.json");
    other.replace(other.find("tweak:a"), 7, "tweak:b");
    {
        std::fstream in_place(file, std::ios::binary | std::ios::in | std::ios::out);
        in_place << other;
    }
    std::filesystem::last_write_time(file, written);

    mark_applied("tweak:c");
    EXPECT_EQ(*read_json_file(file), (Json{"tweak:b", "tweak:c"}));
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

// The store folder replaced by a link (a program of the user's can do that to
// the folder the elevated process writes): nothing is written through it, the
// new set stays in memory and the old file where the link points is untouched.
TEST(AppliedState, FailedSaveKeepsTheNewSetInMemoryAndTheOldFile) {
    SimulatedHome home;
    mark_applied("net:tcp");
    const auto elsewhere = config_dir().parent_path() / "elsewhere";
    std::filesystem::rename(config_dir(), elsewhere);
    std::error_code error;
    std::filesystem::create_directory_symlink(elsewhere, config_dir(), error);
    if (error) GTEST_SKIP() << "no folder links here: " << error.message();
    mark_applied("net:nagle");
    EXPECT_TRUE(is_marked_applied("net:nagle"));
    EXPECT_EQ(*read_json_file(elsewhere / "applied.json"), Json{"net:tcp"});
    Json prefs = default_prefs();
    prefs["last_page"] = "bios";
    EXPECT_FALSE(save_prefs(prefs));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "settings.json"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(elsewhere)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"applied.json", "applied.lock"}));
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

TEST(Store, AnUnreadableFileIsKeptBesideItBeforeTheDefaultsReplaceIt) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"settings.json", [] { save_prefs(default_prefs()); }},
        {"applied.json", [] { mark_applied("net:tcp"); }},
    };
    for (const auto& [name, save] : cases) {
        SCOPED_TRACE(name);
        SimulatedHome home;
        home.write(name, "{\"half\": [1, 2");
        save();
        EXPECT_EQ(home.read(std::string(name) + ".corrupt"), "{\"half\": [1, 2");
        EXPECT_TRUE(read_json_file(home.file(name)));
    }
}

// A save killed before its move leaves its temporary file; the next save or load
// of that file removes it once no writer can still be using it, and nothing else.
TEST(Store, ASaveOrALoadSweepsOnlyItsOwnStaleTemporaryFiles) {
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"a save", [] { mark_applied("net:tcp"); }},
        {"a load", [] { (void)read_json_file(config_dir() / "applied.json"); }},
    };
    const auto aged = std::filesystem::file_time_type::clock::now() - STALE_TEMPORARY_AGE - std::chrono::minutes(1);
    for (const auto& [action, run] : actions) {
        SCOPED_TRACE(action);
        SimulatedHome home;
        struct Left {
            std::string name;
            bool old;
            bool swept;
        };
        const Left left[] = {
            {"applied.json.0123456789abcdef.7.tmp", true, true},
            {"applied.json.x.12.tmp", true, true},                 // written without random bytes
            {"applied.json.fedcba9876543210.1.tmp", false, false},  // a live writer's
            {"settings.json.0123456789abcdef.7.tmp", true, false},  // another file's
            {"applied.json.tmp", true, false},
            {"applied.json.0123456789abcdeg.7.tmp", true, false},
            {"applied.json.0123456789abcdef.7.tmp.keep", true, false},
            {"notes.tmp", true, false},
        };
        for (const Left& file : left) {
            home.write(file.name, "half a save");
            if (file.old) std::filesystem::last_write_time(home.file(file.name), aged);
        }
        run();
        for (const Left& file : left) {
            EXPECT_EQ(std::filesystem::exists(home.file(file.name)), !file.swept) << file.name;
        }
    }
}

// A file nested far deeper than any of ours counts as damaged, and reading it
// never exhausts a thread's stack (1 MiB, a Windows thread's default).
TEST(Store, AFileNestedAHundredThousandDeepIsDamagedNotACrash) {
    SimulatedHome home;
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    home.write("applied.json", deep);
    home.write("settings.json", "{\"last_page\": " + deep + "}");
    quarvel::testing::run_on_small_stack([] {
        EXPECT_TRUE(load_applied().empty());
        EXPECT_EQ(load_prefs(), default_prefs());
    });
    EXPECT_TRUE(parse_json_text(std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']')));
    EXPECT_FALSE(parse_json_text(std::string(MAX_JSON_DEPTH + 1, '[') + std::string(MAX_JSON_DEPTH + 1, ']')));
    EXPECT_TRUE(parse_json_text(R"(["[[[[", "\"{{{{"])")) << "brackets inside texts do not nest";
}

// ---------------------------------------------------------------- other processes

// This test program started again as a writer of the store in `home`.
const char* CHILD_MODE = "QUARVEL_STORE_TEST_CHILD";
const char* CHILD_HOME = "QUARVEL_STORE_TEST_HOME";

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

platform::CommandOutput run_child(const std::string& mode, const std::filesystem::path& home, double seconds) {
    platform::set_environment_variable(CHILD_MODE, mode);
    platform::set_environment_variable(CHILD_HOME, platform::path_utf8(home));
    const auto own = platform::path_utf8(platform::make_native_files()->own_executable());
    return platform::make_native_processes()->run(platform::Args{own, "--gtest_filter=StoreChild.Writes"}, seconds);
}

TEST(StoreChild, Writes) {
    const std::string mode = env(CHILD_MODE);
    if (mode.empty()) GTEST_SKIP() << "only run as another process by the tests below";
    auto pc = platform::sim::SimPc::create({.dir = env(CHILD_HOME), .persistent = true, .default_machine = false});
    platform::ScopedSystem guard(pc->system());
    if (mode == "marks") {
        const std::string tag = platform::to_hex(*platform::random_bytes(4));
        for (int i = 0; i < 50; ++i) mark_applied("tweak:" + tag + "_" + std::to_string(i));
        return;
    }
    // "saves": the three files, over and over, until killed; each finished save told.
    for (int i = 1;; ++i) {
        mark_applied("tweak:k" + std::to_string(i));
        Json prefs = default_prefs();
        prefs["last_page"] = "p" + std::to_string(i);
        save_prefs(prefs);
        tweaks::journal_before_apply("tweak:k" + std::to_string(i),
                                     {.registry = {{platform::Hive::HKCU, R"(Software\Kill Test)", "V", 1u}}});
        std::cout << "saved " << i << std::endl;
    }
}

struct ChildHome {
    SimulatedHome scratch;
    std::filesystem::path dir = scratch.pc->dir() / "shared";
    std::filesystem::path file(const char* name) const { return dir / ".quarvel" / name; }
    ~ChildHome() {
        platform::set_environment_variable(CHILD_MODE, "");
        platform::set_environment_variable(CHILD_HOME, "");
    }
};

TEST(AppliedState, TwoProcessesMarkingAtOnceKeepEveryMarkAndNeverShowADamagedFile) {
    const ChildHome home;
    std::atomic<bool> writing{true};
    std::atomic<int> damaged_reads{0};
    std::thread reader([&] {
        while (writing) {
            std::ifstream in(home.file("applied.json"), std::ios::binary);
            if (!in) continue;
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto json = parse_json_text(text);
            if (!json || !json->is_array()) ++damaged_reads;
        }
    });
    std::vector<platform::CommandOutput> outputs(2);
    std::vector<std::thread> writers;
    for (auto& output : outputs) writers.emplace_back([&] { output = run_child("marks", home.dir, 120); });
    for (auto& writer : writers) writer.join();
    writing = false;
    reader.join();

    for (const auto& output : outputs) EXPECT_EQ(output.exit_code, 0) << output.out << output.err << output.error;
    EXPECT_EQ(damaged_reads, 0);
    const auto stored = read_json_file(home.file("applied.json"));
    ASSERT_TRUE(stored && stored->is_array());
    std::map<std::string, std::set<int>> marks_by_writer;
    for (const auto& key : *stored) {
        const std::string text = key.get<std::string>();
        const auto underscore = text.rfind('_');
        marks_by_writer[text.substr(0, underscore)].insert(std::stoi(text.substr(underscore + 1)));
    }
    std::set<int> all_fifty;
    for (int i = 0; i < 50; ++i) all_fifty.insert(i);
    ASSERT_EQ(marks_by_writer.size(), 2u) << stored->dump();
    for (const auto& [writer, marks] : marks_by_writer) EXPECT_EQ(marks, all_fifty) << writer;
}

// The number in the last "saved N" line, or 0.
int last_finished_save(const std::string& out) {
    const auto at = out.rfind("saved ");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
}

TEST(Store, AKillDuringASaveLeavesTheLastFinishedSave) {
    for (const double seconds : {0.5, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(seconds);
        const ChildHome home;
        const auto output = run_child("saves", home.dir, seconds);
        ASSERT_TRUE(output.started) << output.error;
        const int finished = last_finished_save(output.out);
        if (finished == 0 && !std::filesystem::exists(home.file("applied.json"))) continue;
        const auto applied = read_json_file(home.file("applied.json"));
        ASSERT_TRUE(applied && applied->is_array()) << "the record is damaged";
        const auto marks = static_cast<int>(applied->size());
        EXPECT_TRUE(marks == finished || marks == finished + 1) << marks << " marks after save " << finished;
        for (int i = 1; i <= marks; ++i) {
            EXPECT_NE(std::find(applied->begin(), applied->end(), Json("tweak:k" + std::to_string(i))), applied->end()) << i;
        }
        if (finished == 0 && !std::filesystem::exists(home.file("settings.json"))) continue;
        const auto settings = read_json_file(home.file("settings.json"));
        ASSERT_TRUE(settings && settings->is_object()) << "the preferences are damaged";
        const std::string page = (*settings)["last_page"].get<std::string>();
        EXPECT_TRUE(page == "p" + std::to_string(finished) || page == "p" + std::to_string(finished + 1)) << page;
        if (finished == 0 && !std::filesystem::exists(home.file("journal.json"))) continue;
        const auto journal = read_json_file(home.file("journal.json"));
        ASSERT_TRUE(journal && journal->is_object()) << "the journal is damaged";
        const auto kept = static_cast<int>(journal->size());
        EXPECT_TRUE(kept == finished || kept == finished + 1) << kept << " entries after save " << finished;
        for (int i = 1; i <= kept; ++i) EXPECT_TRUE(journal->contains("tweak:k" + std::to_string(i))) << i;
    }
}

}  // namespace
}  // namespace quarvel::store
