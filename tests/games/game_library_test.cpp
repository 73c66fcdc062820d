#include "games/game_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/text.h"
#include "store/app_settings.h"

namespace quarvel::games {
namespace {

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::FolderEntry;

constexpr std::uint64_t MB = 1ULL << 20;

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EmptyPc : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create({.default_machine = false});
    platform::ScopedSystem guard{pc->system()};
};

// ---------------------------------------------------------------- tile colours

TEST(CardColor, PopularTitlesWearTheirBrandAndOthersTheSumOfTheirCodePoints) {
    const struct {
        std::string name;
        std::string color;
    } cases[] = {
        {"Fortnite", "#2A9D4E"},
        {"  FORTNITE\t", "#2A9D4E"},
        {"Roblox", "#E2231A"},
        {"Dota 2", "#EA580C"},          // 474 % 7 = 5
        {"Caf\xC3\xA9", "#2563EB"},     // 67+97+102+233 = 499, % 7 = 2 (its bytes would give 0)
        {"\xC5\x8C" "kami", "#DC2626"}, // 332+107+97+109+105 = 750, % 7 = 1 (bytes: 6)
        {" Dota 2", "#2563EB"},         // untrimmed: the blank adds 32, 506 % 7 = 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(card_color_for(c.name), c.color);
    }
}

// ---------------------------------------------------------------- manifests

TEST(AppManifest, KeysAreReadFromTheirQuotedLinesAndTheLastWellFormedOneWins) {
    const struct {
        const char* title;
        std::string text;
        std::optional<std::string> name;
        std::optional<std::string> installdir;
    } cases[] = {
        {"tabs between key and value; blanks and a colon kept",
         "\"AppState\"\n{\n\t\"name\"\t\t\"Warhammer 40,000: Space Marine 2\"\n\t\"installdir\"\t\t\"Space Marine 2\"\n}\n",
         "Warhammer 40,000: Space Marine 2", "Space Marine 2"},
        {"Windows line ends and blanks around lines", "  \"name\"  \"Rust\"  \r\n\t\"installdir\"\t\"Rust\"\r\n", "Rust",
         "Rust"},
        {"the last occurrence wins", "\"name\"\t\"Old\"\n\"name\"\t\"New\"\n", "New", std::nullopt},
        {"a line with fewer than four fields gives nothing", "\"name\"\t\"Kept\"\n\"name\"\t\n", "Kept", std::nullopt},
        {"an unclosed value runs to the line's end", "\"name\"\t\t\"Cut", "Cut", std::nullopt},
        {"an empty install folder is still given", "\"name\"\t\"Palworld\"\n\"installdir\"\t\"\"\n", "Palworld", ""},
        {"other keys that begin alike are not the key", "\"name_localized\"\t\"x\"\n\"installdirs\"\t\"y\"\n",
         std::nullopt, std::nullopt},
        {"a key that is not at the line's start is not the key", "\"x\" \"name\" \"y\" \"z\"\n", std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const AcfFields fields = parse_acf(c.text);
        EXPECT_EQ(fields.name, c.name);
        EXPECT_EQ(fields.installdir, c.installdir);
    }
}

TEST(AppManifest, OnlyAPlainNameIsAFolderInsideTheLibrary) {
    for (const char* name : {"Rust", "Space Marine 2", "Counter-Strike Global Offensive", "..x"}) {
        EXPECT_TRUE(is_plain_folder_name(name)) << name;
    }
    for (const std::string name : {"", ".", "..", "../outside", "sub/dir", "sub\\dir", "C:\\Games", "C:x", "a?b", "a|b"}) {
        EXPECT_FALSE(is_plain_folder_name(name)) << name;
    }
    // The system reads a path only up to a NUL: this one would name the library itself.
    EXPECT_FALSE(is_plain_folder_name(std::string("\0Rust", 5)));
    EXPECT_FALSE(is_plain_folder_name("tab\tname"));
}

TEST(LenientText, BytesOutsideWellFormedUtf8AreDropped) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"a\xFF" "b", "ab"},
        {"cut \xE2\x82", "cut "},           // a sequence missing its last byte
        {"\xC0\xAF" "x", "x"},              // an overlong slash
        {"\xED\xA0\x80" "y", "y"},          // a surrogate
        {"\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"},
        {"\x80\xBF" "z", "z"},              // lone continuation bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(drop_invalid_utf8(c.in), c.out);
    }
}

// ---------------------------------------------------------------- folder size

// A folder tree in memory, listed through the seam as the real one would be.
class ScriptedTree final : public platform::Files {
public:
    explicit ScriptedTree(std::shared_ptr<platform::Files> real) : real_(std::move(real)) {}
    std::map<fs::path, std::vector<FolderEntry>> folders;
    std::vector<fs::path> listed;

    fs::path known_folder(platform::KnownFolder folder) override { return real_->known_folder(folder); }
    fs::path own_executable() override { return real_->own_executable(); }
    platform::Result atomic_replace(const fs::path& from, const fs::path& to) override {
        return real_->atomic_replace(from, to);
    }
    platform::TreeRemoval remove_tree(const fs::path& folder, bool remove_root) override {
        return real_->remove_tree(folder, remove_root);
    }
    std::string_view line_end() override { return real_->line_end(); }
    platform::HeldFile hold_file(const fs::path& file) override { return real_->hold_file(file); }
    std::optional<std::vector<FolderEntry>> list_folder(const fs::path& folder) override {
        listed.push_back(folder);
        const auto found = folders.find(folder);
        if (found == folders.end()) return std::nullopt;
        return found->second;
    }

private:
    std::shared_ptr<platform::Files> real_;
};

class FolderSize : public ::testing::Test {
protected:
    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create({.default_machine = false});
    std::shared_ptr<ScriptedTree> tree = std::make_shared<ScriptedTree>(pc->system()->files);
    std::shared_ptr<platform::System> system = [this] {
        auto scripted = pc->system();
        scripted->files = tree;
        return scripted;
    }();
    platform::ScopedSystem guard{system};

    void add_files(const fs::path& folder, int count, std::uint64_t size) {
        for (int i = 0; i < count; ++i) {
            tree->folders[folder].push_back({folder / ("f" + std::to_string(i)), EntryKind::File, size});
        }
    }
};

TEST_F(FolderSize, CountsOnlyTheBudgetOfFiles) {
    add_files("game", 25'000, MB);
    EXPECT_EQ(folder_size_gb("game"), 19.5);  // 20 000 MB
    EXPECT_EQ(folder_size_gb("game", 30'000), 24.4);
}

TEST_F(FolderSize, AddsSubfoldersButNeverEntersALink) {
    add_files("game", 2, 512 * MB);
    tree->folders["game"].push_back({"game/data", EntryKind::Directory, 0});
    tree->folders["game"].push_back({"game/shaders", EntryKind::Link, 0});
    tree->folders["game"].push_back({"game/pipe", EntryKind::Other, 0});
    add_files("game/data", 1, 1024 * MB);
    add_files("game/shaders", 50, 1024 * MB);  // where the junction leads

    EXPECT_EQ(folder_size_gb("game"), 2.0);
    EXPECT_EQ(std::count(tree->listed.begin(), tree->listed.end(), fs::path("game/shaders")), 0);
}

TEST_F(FolderSize, FoldersCountAgainstTheBudgetToo) {
    // A drive's system folders: many folders, almost no files in them.
    for (int i = 0; i < 100; ++i) {
        const fs::path inner = "drive/folder" + std::to_string(i);
        tree->folders["drive"].push_back({inner, EntryKind::Directory, 0});
        tree->folders[inner];
    }
    EXPECT_EQ(folder_size_gb("drive", 10), 0.0);
    EXPECT_LE(tree->listed.size(), 10u);
}

TEST_F(FolderSize, AnUnlistableSubfolderIsLeftOutAndAnUnlistableRootHasNoSize) {
    add_files("game", 1, 1536 * MB);
    tree->folders["game"].push_back({"game/locked", EntryKind::Directory, 0});
    EXPECT_EQ(folder_size_gb("game"), 1.5);
    EXPECT_EQ(folder_size_gb("missing"), std::nullopt);
    tree->folders["empty"];
    EXPECT_EQ(folder_size_gb("empty"), 0.0);
}

// ---------------------------------------------------------------- the stored list

TEST_F(EmptyPc, TheLibraryIsStoredInItsFixedFormatAndReadBack) {
    const std::vector<Game> games{{"Fortnite", "Epic Games", 39.3, true, false},
                                  {"\xC5\x8C" "kami", "Custom", std::nullopt, false, true}};
    ASSERT_TRUE(save_games(games));
    const std::string expected =
        "[\n"
        "  {\n"
        "    \"name\": \"Fortnite\",\n"
        "    \"publisher\": \"Epic Games\",\n"
        "    \"size_gb\": 39.3,\n"
        "    \"optimized\": true,\n"
        "    \"custom\": false\n"
        "  },\n"
        "  {\n"
        "    \"name\": \"\\u014ckami\",\n"
        "    \"publisher\": \"Custom\",\n"
        "    \"size_gb\": null,\n"
        "    \"optimized\": false,\n"
        "    \"custom\": true\n"
        "  }\n"
        "]";
    EXPECT_EQ(platform::normalize_line_ends(read_text(games_file())), expected);
    EXPECT_EQ(load_games(), games);
}

TEST_F(EmptyPc, OnlyAnArrayOfNamedRecordsIsALibrary) {
    const struct {
        const char* title;
        std::optional<std::string> text;
        std::vector<Game> games;
    } cases[] = {
        {"no file", std::nullopt, {}},
        {"an object", R"({"name": "Rust", "publisher": "Steam"})", {}},
        {"invalid JSON", R"([{"name": "Rust")", {}},
        {"elements that are not records, or have no text name, are dropped",
         R"([1, "Rust", null, [], {"publisher": "Steam"}, {"name": 7}, {"name": "Rust", "publisher": "Steam"}])",
         {{"Rust", "Steam", std::nullopt, false, false}}},
        {"members of the wrong type read as their defaults",
         R"([{"name": "Rust", "publisher": 1, "size_gb": "25", "optimized": "yes", "custom": 1}])",
         {{"Rust", "", std::nullopt, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove(games_file());
        if (c.text) write_text(games_file(), *c.text);
        EXPECT_EQ(load_games(), c.games);
    }
}

// ---------------------------------------------------------------- detection

TEST(Detection, FindsTheSimulatedSteamAndEpicGamesPastTheDamagedManifests) {
    auto pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard(pc->system());
    const std::vector<Game> expected{
        {"Palworld", "Steam", std::nullopt, false, false},
        {"Warhammer 40,000: Space Marine 2", "Steam", 62.5, false, false},
        {"Counter-Strike 2", "Steam", 30.1, false, false},
        {"Fortnite", "Epic Games", 30.6, false, false},
        {"Rocket League", "Epic Games", std::nullopt, false, false},
    };
    EXPECT_EQ(detect_installed_games(), expected);
}

TEST(Detection, FindsNothingOffWindows) {
    auto pc = platform::sim::SimPc::create();
    auto elsewhere = pc->system();
    elsewhere->windows = false;
    platform::ScopedSystem guard(elsewhere);
    EXPECT_TRUE(detect_installed_games().empty());
}

class SteamLibrary : public EmptyPc {
protected:
    fs::path steam = pc->folder(platform::KnownFolder::ProgramFiles) / "Steam";
    fs::path apps = steam / "steamapps";

    void SetUp() override {
        pc->set_value(platform::Hive::HKCU, R"(Software\Valve\Steam)", "SteamPath", platform::RegType::Sz,
                      platform::path_utf8(steam));
    }
    void manifest(const std::string& id, const std::string& name, const std::string& installdir) {
        write_text(apps / ("appmanifest_" + id + ".acf"),
                   "\"AppState\"\n{\n\t\"name\"\t\t\"" + name + "\"\n\t\"installdir\"\t\t\"" + installdir + "\"\n}\n");
    }
    void game_file(const fs::path& relative, std::uint64_t size) {
        write_text(apps / "common" / relative, "");
        fs::resize_file(apps / "common" / relative, size);
    }
};

TEST_F(SteamLibrary, AnInstallFolderThatIsNoPlainNameIsNeverMeasured) {
    game_file("loose.bin", 2048 * MB);  // in common itself: what an empty name would measure
    game_file("Real/game.bin", 1024 * MB);
    for (const std::string& installdir : {std::string(""), std::string("."), std::string(".."), std::string("Real/.."),
                                          platform::path_utf8(apps / "common" / "Real")}) {
        SCOPED_TRACE(installdir);
        fs::remove_all(apps / "appmanifest_1.acf");
        manifest("1", "Odd", installdir);
        manifest("2", "Real", "Real");
        const std::vector<Game> expected{{"Odd", "Steam", std::nullopt, false, false},
                                         {"Real", "Steam", 1.0, false, false}};
        EXPECT_EQ(detect_installed_games(), expected);
    }
}

TEST_F(SteamLibrary, AGameWithoutAnInstalledFolderHasNoSizeAndANamelessOneIsSkipped) {
    manifest("1", "Missing", "Not Here");
    write_text(apps / "appmanifest_2.acf", "\"AppState\"\n{\n\t\"name\"\t\t\"No Folder Key\"\n}\n");
    write_text(apps / "appmanifest_3.acf", "\"AppState\"\n{\n\t\"installdir\"\t\t\"Nameless\"\n}\n");
    write_text(apps / "readme.acf", "\"name\"\t\"Not a manifest\"\n\"installdir\"\t\"x\"\n");
    const std::vector<Game> expected{{"Missing", "Steam", std::nullopt, false, false}};
    EXPECT_EQ(detect_installed_games(), expected);
}

TEST_F(EmptyPc, AnEpicInstallLocationThatIsNoFullFolderPathIsNeverMeasured) {
    const fs::path manifests =
        pc->folder(platform::KnownFolder::ProgramData) / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    const fs::path real = pc->folder(platform::KnownFolder::ProgramFiles) / "Epic Games" / "Real";
    write_text(real / "game.bin", "");
    fs::resize_file(real / "game.bin", 1024 * MB);
    const struct {
        std::string location;
        std::optional<double> size;
    } cases[] = {
        {".", std::nullopt},  // the folder the program runs in
        {platform::path_utf8(real) + std::string("\0", 1) + "x", std::nullopt},
        {"Real", std::nullopt},
        {platform::path_utf8(real.root_path()), std::nullopt},
        {platform::path_utf8(real), 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        write_text(manifests / "A.item", nlohmann::json{{"DisplayName", "Odd"}, {"InstallLocation", c.location}}.dump());
        const std::vector<Game> expected{{"Odd", "Epic Games", c.size, false, false}};
        EXPECT_EQ(detect_installed_games(), expected);
    }
}

}  // namespace
}  // namespace quarvel::games
