#pragma once

// The Game Library page without its widgets: the texts of the page, its cards and
// its add dialog, which candidates the dialog offers and shows, the game a browsed
// executable makes, and how a scan merges into the library.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "games/game_library.h"
#include "pages/toggle_look.h"

namespace quarvel::pages {

using games::Game;

inline constexpr std::string_view GAME_LIBRARY_PAGE = "game_library";

inline constexpr std::string_view NO_GAMES_TEXT = "No games yet. Add one manually or scan for Steam / Epic installs.";
inline constexpr std::string_view ADD_GAME = "Add Game";
inline constexpr std::string_view SCAN_FOR_GAMES = "Scan for Games";
inline constexpr std::string_view SCANNING = "Scanning...";
inline constexpr std::string_view SCAN_OFF_WINDOWS = "Auto-scan only works on Windows \xE2\x80\x94 add games manually instead.";
inline constexpr std::string_view SCAN_RUNNING = "Looking through Steam and Epic libraries...";

inline constexpr std::string_view ADD_DIALOG_INTRO = "Select a detected game or browse for an executable";
inline constexpr std::string_view LOOKING_FOR_GAMES = "Looking for installed games...";
inline constexpr std::string_view NO_MATCHES = "No matches.";
inline constexpr std::string_view NO_GAMES_DETECTED = "No installed games detected on Windows \xE2\x80\x94 try Browse instead.";
inline constexpr std::string_view BROWSE_TITLE = "Select game executable";
inline constexpr std::string_view BROWSE_FILTER = "Executable (*.exe);;All files (*.*)";

// "{n} games": the word stays plural for one game.
std::string game_count_text(std::size_t count);
// The publisher as shown: "Custom" when empty.
std::string publisher_text(const std::string& publisher);
// The name's first character, upper-cased where it is an ASCII letter.
std::string tile_letter(std::string_view name);
// "~{size} GB", or "Unknown" for no size or 0.
std::string card_size_text(const Game& game);
StatusLine card_status(const Game& game);

// ---- the add dialog

struct Candidate {
    Game game;
    bool suggested = false;  // a popular title not detected here

    bool operator==(const Candidate&) const = default;
};

// The detected games, then every popular title not among them, marked suggested.
std::vector<Candidate> dialog_candidates(const std::vector<Game>& detected);
// The library's names as compared: trimmed and lower-cased.
std::set<std::string> library_keys(const std::vector<Game>& games);
// The candidates a row is drawn for: not in the library when the dialog opened, not
// added from the dialog (exact name), and holding the trimmed search text, without case.
std::vector<const Candidate*> visible_candidates(const std::vector<Candidate>& candidates,
                                                 const std::set<std::string>& library_at_open,
                                                 const std::set<std::string>& added, std::string_view search);
// What the list says when no row passes the filters.
std::string_view empty_candidates_text(bool any_candidates);
// "{publisher} • {size text}": "{size} GB", "~{size} GB typical" or "size unknown".
std::string candidate_detail(const Candidate& candidate);
// The record a "+" adds to the library.
Game game_from_candidate(const Candidate& candidate);

// The title an executable's file name gives: "_" and "-" as blanks, trimmed, each
// word capitalised; "Custom Game" when nothing is left.
std::string title_from_executable(const std::filesystem::path& file);
Game browsed_game(const std::filesystem::path& file, std::optional<double> size_gb);
// The status line for a browsed file that is gone by the time it is added.
std::string missing_file_text(const std::filesystem::path& file);

// ---- the scan

// Appends every found game whose name (without case) is not in the library yet, in
// order, and returns how many were added.
std::size_t merge_found_games(std::vector<Game>& library, const std::vector<Game>& found);
// "Found {n} new game(s)." in the success colour, or "No new games found." (dim).
StatusLine scan_end_status(std::size_t added);

}  // namespace quarvel::pages
