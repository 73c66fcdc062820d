#pragma once

// The user's game library: the record of one game, the file games.json that keeps
// the list, the titles the add dialog suggests, the colour of a game's letter tile,
// the size estimate of an install folder, and the detection of installed Steam and
// Epic Games titles.
//
// Nothing here raises: a file or manifest that cannot be read yields less, never an
// error. Detection and size walks read the disk and may take a while: keep them off
// the UI thread.

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::games {

struct Game {
    std::string name;       // the library's identity, compared without case
    std::string publisher;  // "Steam", "Epic Games", "Custom" or a suggested title's publisher
    std::optional<double> size_gb;  // GB (2^30 bytes), one decimal; none when not measured
    bool optimized = false;
    bool custom = false;  // added by browsing for an executable
    bool operator==(const Game&) const = default;
};

struct PopularGame {
    std::string_view name;
    std::string_view publisher;
    double size_gb;  // a typical install
    std::string_view color;
};

inline constexpr std::array<std::string_view, 7> CARD_COLORS{"#7C3AED", "#DC2626", "#2563EB", "#16A34A",
                                                            "#DB2777", "#EA580C", "#0891B2"};

inline constexpr std::array<PopularGame, 10> POPULAR_GAMES{{
    {"Fortnite", "Epic Games", 39.3, "#2A9D4E"},
    {"Rust", "Steam", 25.0, "#CD412B"},
    {"Counter-Strike 2", "Steam", 32.0, "#F0A429"},
    {"Grand Theft Auto V", "Rockstar", 95.0, "#4CAF50"},
    {"Valorant", "Riot Games", 30.0, "#FF4655"},
    {"Apex Legends", "EA", 60.0, "#DA292A"},
    {"Call of Duty: Warzone", "Battle.net", 110.0, "#5C6670"},
    {"Minecraft", "Microsoft", 2.0, "#5D8C3F"},
    {"League of Legends", "Riot Games", 22.0, "#C8A253"},
    {"Roblox", "Roblox", 3.0, "#E2231A"},
}};

// Each popular name, lower-cased, to its brand colour.
extern const std::map<std::string, std::string, std::less<>> GAME_BRAND_COLORS;

inline constexpr std::size_t FOLDER_SIZE_FILE_BUDGET = 20'000;

// ~/.quarvel/games.json
std::filesystem::path games_file();

// The stored list: a JSON array of records. Anything else (no file, bad JSON, not
// an array) is an empty library; elements that are not records with a name are left out.
std::vector<Game> load_games();
// Rewrites the whole file through a temporary one; false when it could not be written
// (the list in memory stays the truth).
bool save_games(const std::vector<Game>& games);

// The name trimmed and lower-cased: how library names are compared.
std::string name_key(std::string_view name);

// A popular title's brand colour, else CARD_COLORS[sum of the name's code points mod 7].
std::string card_color_for(std::string_view name);

// The regular files below `folder` in GB, one decimal, counting at most `budget`
// files and listing at most `budget` folders (the result is then an underestimate). A junction or symbolic link below the
// folder is never entered. Nothing when the folder itself cannot be listed.
std::optional<double> folder_size_gb(const std::filesystem::path& folder,
                                     std::size_t budget = FOLDER_SIZE_FILE_BUDGET);

// ---- detection

// The two keys of a Steam app manifest that detection reads; each the last
// well-formed line that gives it.
struct AcfFields {
    std::optional<std::string> name;
    std::optional<std::string> installdir;
};
AcfFields parse_acf(std::string_view text);

// A folder name inside steamapps\common: not empty, not "." or "..", and nothing a
// Windows file name cannot hold (a separator, a drive colon, <>"|?*, a control character).
bool is_plain_folder_name(std::string_view name);

// The text with every byte that is not part of a well-formed UTF-8 sequence dropped.
std::string drop_invalid_utf8(std::string_view text);

// The Steam games of the main library, then the Epic Games titles; empty off Windows.
std::vector<Game> detect_installed_games();

}  // namespace quarvel::games
