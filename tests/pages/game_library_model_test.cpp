#include "pages/game_library_model.h"

#include <gtest/gtest.h>

namespace quarvel::pages {
namespace {

using namespace config;

std::vector<std::string> names(const std::vector<const Candidate*>& shown) {
    std::vector<std::string> result;
    for (const Candidate* candidate : shown) result.push_back(candidate->game.name);
    return result;
}

TEST(GameLibraryModel, AnExecutableNameBecomesATitle) {
    const struct {
        const char* file;
        const char* title;
    } cases[] = {
        {"C:/Games/my_cool-game.exe", "My Cool Game"},
        {"2.exe", "2"},
        {"HALO_infinite.EXE", "Halo Infinite"},
        {"r6s2x.exe", "R6S2X"},          // a letter after a digit starts a word
        {"  __game--.exe", "Game"},      // trimmed after the separators turn into blanks
        {"caf\xC3\xA9_racer.exe", "Caf\xC3\xA9 Racer"},
        {"___.exe", "Custom Game"},
        {"o'brien.exe", "O'Brien"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(title_from_executable(c.file), c.title);
        const Game game = browsed_game(c.file, 1.5);
        EXPECT_EQ(game, (Game{c.title, "Custom", 1.5, false, true}));
    }
}

TEST(GameLibraryModel, DetectedGamesHideTheirSuggestionAndTheFiltersHideTheRest) {
    const std::vector<Game> detected{{"FORTNITE", "Epic Games", 30.6, false, false},
                                     {"Palworld", "Steam", std::nullopt, false, false}};
    const std::vector<Candidate> candidates = dialog_candidates(detected);
    ASSERT_EQ(candidates.size(), 2 + games::POPULAR_GAMES.size() - 1);
    EXPECT_EQ(candidates[0], (Candidate{detected[0], false}));
    EXPECT_EQ(candidates[2], (Candidate{{"Rust", "Steam", 25.0, false, false}, true}));
    for (const Candidate& candidate : candidates) EXPECT_NE(candidate.game.name, "Fortnite");

    const std::set<std::string> library = library_keys({{"  Counter-STRIKE 2 ", "Steam", 32.0, false, false}});
    const struct {
        const char* title;
        std::set<std::string> added;
        const char* search;
        std::vector<std::string> shown;
    } cases[] = {
        {"a search with blanks around it filters as if trimmed, without case", {}, "  ROB ", {"Roblox"}},
        {"a library game is hidden whatever its case", {}, "counter", {}},
        {"a game added here is hidden by its exact name", {"Rust"}, "rust", {}},
        {"another case of an added name is still offered", {"rust"}, "rust", {"Rust"}},
        {"the search matches inside names", {}, "of", {"League of Legends", "Call of Duty: Warzone"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> expected = c.shown;
        std::vector<std::string> got = names(visible_candidates(candidates, library, c.added, c.search));
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(visible_candidates(candidates, library, {}, "").size(), candidates.size() - 1);
    EXPECT_EQ(empty_candidates_text(true), "No matches.");
    EXPECT_EQ(empty_candidates_text(false), NO_GAMES_DETECTED);
}

TEST(GameLibraryModel, RowsAndCardsSayWhatIsKnownOfTheSize) {
    const struct {
        Candidate candidate;
        const char* detail;
        const char* card;
    } cases[] = {
        {{{"Fortnite", "Epic Games", 39.3, false, false}, true}, "Epic Games \xE2\x80\xA2 ~39.3 GB typical", "~39.3 GB"},
        {{{"Counter-Strike 2", "Steam", 30.1, false, false}, false}, "Steam \xE2\x80\xA2 30.1 GB", "~30.1 GB"},
        {{{"Rust", "Steam", 25.0, false, false}, false}, "Steam \xE2\x80\xA2 25.0 GB", "~25.0 GB"},
        {{{"Palworld", "", std::nullopt, false, false}, false}, "Custom \xE2\x80\xA2 size unknown", "Unknown"},
        {{{"Tiny", "Steam", 0.0, false, false}, false}, "Steam \xE2\x80\xA2 0.0 GB", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate.game.name);
        EXPECT_EQ(candidate_detail(c.candidate), c.detail);
        const Game added = game_from_candidate(c.candidate);
        EXPECT_EQ(card_size_text(added), c.card);
        EXPECT_EQ(added.publisher, publisher_text(c.candidate.game.publisher));
        EXPECT_FALSE(added.custom);
        EXPECT_FALSE(added.optimized);
    }
    EXPECT_EQ(game_count_text(1), "1 games");
    EXPECT_EQ(tile_letter("\xC3\xA9lan"), "\xC3\xA9");
    EXPECT_EQ(tile_letter("rust"), "R");
    EXPECT_EQ(card_status({"A", "", std::nullopt, true, false}), (StatusLine{"Optimized", std::string(COLOR_SUCCESS)}));
    EXPECT_EQ(card_status({"A", "", std::nullopt, false, false}), (StatusLine{"Not Optimized", std::string(COLOR_TEXT_DIM)}));
}

TEST(GameLibraryModel, AScanAddsOnlyNamesNewToTheLibraryWhateverTheirCase) {
    std::vector<Game> library{{"Counter-Strike 2", "Steam", 32.0, true, false}};
    const std::vector<Game> found{{"counter-strike 2", "Steam", 30.1, false, false},
                                  {"Fortnite", "Epic Games", 30.6, false, false},
                                  {"FORTNITE", "Epic Games", 30.6, false, false},
                                  {"Palworld", "Steam", std::nullopt, false, false}};
    EXPECT_EQ(merge_found_games(library, found), 2u);
    const std::vector<Game> expected{library[0], found[1], found[3]};
    EXPECT_EQ(library, expected);
    EXPECT_EQ(merge_found_games(library, found), 0u);
    EXPECT_EQ(scan_end_status(0), (StatusLine{"No new games found.", std::string(COLOR_TEXT_DIM)}));
    EXPECT_EQ(scan_end_status(2), (StatusLine{"Found 2 new game(s).", std::string(COLOR_SUCCESS)}));
}

}  // namespace
}  // namespace quarvel::pages
