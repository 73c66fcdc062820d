#include "games/game_library.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <type_traits>

#include "platform/platform.h"
#include "platform/text.h"
#include "store/app_settings.h"
#include "store/json_file.h"

namespace quarvel::games {

namespace fs = std::filesystem;
using store::Json;

const std::map<std::string, std::string, std::less<>> GAME_BRAND_COLORS = [] {
    std::map<std::string, std::string, std::less<>> colors;
    for (const PopularGame& game : POPULAR_GAMES) colors[platform::ascii_lower(game.name)] = std::string(game.color);
    return colors;
}();

// ---------------------------------------------------------------- the stored list

namespace {

Json game_json(const Game& game) {
    Json record = Json::object();
    record["name"] = game.name;
    record["publisher"] = game.publisher;
    record["size_gb"] = game.size_gb ? Json(*game.size_gb) : Json(nullptr);
    record["optimized"] = game.optimized;
    record["custom"] = game.custom;
    return record;
}

template <class T>
T member_or(const Json& record, const char* key, T fallback) {
    const auto found = record.find(key);
    if (found == record.end()) return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        return found->is_boolean() ? found->template get<bool>() : fallback;
    } else {
        return found->is_string() ? found->template get<std::string>() : fallback;
    }
}

// A record the page can show: an object with a text name. Other members of the
// wrong type read as their defaults.
std::optional<Game> game_from_json(const Json& record) {
    if (!record.is_object()) return std::nullopt;
    const auto name = record.find("name");
    if (name == record.end() || !name->is_string()) return std::nullopt;
    Game game{name->get<std::string>(), member_or<std::string>(record, "publisher", ""), std::nullopt,
              member_or(record, "optimized", false), member_or(record, "custom", false)};
    const auto size = record.find("size_gb");
    if (size != record.end() && size->is_number()) game.size_gb = size->get<double>();
    return game;
}

}  // namespace

fs::path games_file() { return store::config_dir() / "games.json"; }

std::vector<Game> load_games() {
    std::vector<Game> games;
    const std::optional<Json> stored = store::read_json_file(games_file());
    if (!stored || !stored->is_array()) return games;
    for (const Json& element : *stored) {
        if (auto game = game_from_json(element)) games.push_back(std::move(*game));
    }
    return games;
}

bool save_games(const std::vector<Game>& games) {
    Json array = Json::array();
    for (const Game& game : games) array.push_back(game_json(game));
    return store::write_json_file_atomic(games_file(), array);
}

std::string name_key(std::string_view name) { return platform::ascii_lower(platform::trim(name)); }

// ---------------------------------------------------------------- tile colour

namespace {

// Code points of UTF-8 text; a byte outside a well-formed sequence counts as itself.
std::uint64_t code_point_sum(std::string_view text) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        if (!whole) {
            sum += lead;
            ++i;
            continue;
        }
        std::uint32_t point = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        sum += point;
        i += length;
    }
    return sum;
}

}  // namespace

std::string card_color_for(std::string_view name) {
    if (const auto brand = GAME_BRAND_COLORS.find(name_key(name)); brand != GAME_BRAND_COLORS.end()) {
        return brand->second;
    }
    return std::string(CARD_COLORS[code_point_sum(name) % CARD_COLORS.size()]);
}

// ---------------------------------------------------------------- folder size

std::optional<double> folder_size_gb(const fs::path& folder, std::size_t budget) {
    std::optional<std::vector<platform::FolderEntry>> top = platform::list_folder(folder);
    if (!top) return std::nullopt;
    std::uint64_t bytes = 0;
    std::size_t counted = 0;
    // Folders count against the same budget, so a tree of folders with few files in
    // them (a drive's system folders) bounds the walk as well.
    std::size_t folders_listed = 1;
    std::vector<std::vector<platform::FolderEntry>> pending;
    pending.push_back(std::move(*top));
    while (!pending.empty() && counted < budget && folders_listed < budget) {
        std::vector<platform::FolderEntry> entries = std::move(pending.back());
        pending.pop_back();
        for (const platform::FolderEntry& entry : entries) {
            if (entry.kind == platform::EntryKind::File) {
                bytes += entry.size;
                if (++counted >= budget) break;
            } else if (entry.kind == platform::EntryKind::Directory) {
                if (++folders_listed >= budget) break;
                // A subfolder that cannot be listed is left out, as its unreadable files are.
                if (auto inner = platform::list_folder(entry.path)) pending.push_back(std::move(*inner));
            }
        }
    }
    const double gb = static_cast<double>(bytes) / static_cast<double>(1ULL << 30);
    return std::round(gb * 10.0) / 10.0;
}

// ---------------------------------------------------------------- manifests

namespace {

// The value of a `"key"\t\t"value"` line: the fourth field between double quotes.
std::optional<std::string> quoted_value(std::string_view line) {
    std::size_t start = 0;
    for (int field = 0; field < 3; ++field) {
        const std::size_t quote = line.find('"', start);
        if (quote == std::string_view::npos) return std::nullopt;
        start = quote + 1;
    }
    const std::size_t end = line.find('"', start);
    return std::string(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace

AcfFields parse_acf(std::string_view text) {
    AcfFields fields;
    const std::string lines = platform::normalize_line_ends(text);
    std::size_t start = 0;
    while (start <= lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        const std::string line = platform::trim(std::string_view(lines).substr(start, end - start));
        start = end + 1;
        std::optional<std::string>* target = line.starts_with("\"name\"")         ? &fields.name
                                             : line.starts_with("\"installdir\"") ? &fields.installdir
                                                                                  : nullptr;
        if (!target) continue;
        if (auto value = quoted_value(line)) *target = std::move(value);
    }
    return fields;
}

namespace {

// A control character, NUL among them, has no place in a Windows path: the system
// would read the path only up to a NUL, so a folder would stand for its parent.
bool has_control_character(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

bool is_plain_folder_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:<>\"|?*") == std::string_view::npos && !has_control_character(name);
}

std::string drop_invalid_utf8(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        }
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past U+10FFFF are not UTF-8 either.
        static constexpr std::uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
        if (whole && length > 1 && (point < SMALLEST[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)) {
            whole = false;
        }
        if (whole) {
            kept.append(text.substr(i, length));
            i += length;
        } else {
            ++i;
        }
    }
    return kept;
}

namespace {

std::optional<std::string> read_text_leniently(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return drop_invalid_utf8(bytes);
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The files directly in `folder` whose names start with `prefix` and end with
// `suffix` (without case, as Windows matches patterns), by name.
std::vector<fs::path> matching_files(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
    std::vector<fs::path> files;
    const auto entries = platform::list_folder(folder);
    if (!entries) return files;
    for (const platform::FolderEntry& entry : *entries) {
        if (entry.kind != platform::EntryKind::File) continue;
        const std::string name = platform::ascii_lower(platform::path_utf8(entry.path.filename()));
        if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix)) {
            files.push_back(entry.path);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<double> size_if_folder(const fs::path& folder) {
    return is_folder(folder) ? folder_size_gb(folder) : std::nullopt;
}

std::optional<Game> steam_game(const fs::path& manifest, const fs::path& common) {
    const std::optional<std::string> text = read_text_leniently(manifest);
    if (!text) return std::nullopt;
    const AcfFields fields = parse_acf(*text);
    if (!fields.name || fields.name->empty() || !fields.installdir) return std::nullopt;
    // An empty or path-like folder name would measure the whole library, or a folder
    // outside it: such a game has no size.
    const std::optional<double> size = is_plain_folder_name(*fields.installdir)
                                           ? size_if_folder(common / platform::utf8_path(*fields.installdir))
                                           : std::nullopt;
    return Game{*fields.name, "Steam", size, false, false};
}

std::vector<Game> steam_games() {
    std::vector<Game> games;
    const auto steam_path = platform::reg_read(platform::Hive::HKCU, R"(Software\Valve\Steam)", "SteamPath");
    const auto* text = steam_path ? std::get_if<std::string>(&*steam_path) : nullptr;
    if (!text || text->empty()) return games;
    const fs::path library = platform::utf8_path(*text) / "steamapps";
    if (!is_folder(library)) return games;
    for (const fs::path& manifest : matching_files(library, "appmanifest_", ".acf")) {
        // One manifest that cannot be read never stops the others; detection has no
        // error to report, only fewer games.
        try {
            if (auto game = steam_game(manifest, library / "common")) games.push_back(std::move(*game));
        } catch (const std::exception&) {
            continue;
        }
    }
    return games;
}

std::optional<Game> epic_game(const fs::path& item) {
    const std::optional<std::string> text = read_text_leniently(item);
    if (!text) return std::nullopt;
    const Json json = Json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto name = json.find("DisplayName");
    if (name == json.end() || !name->is_string() || name->get<std::string>().empty()) return std::nullopt;
    std::optional<double> size;
    const auto location = json.find("InstallLocation");
    if (location != json.end() && location->is_string()) {
        // The launcher writes the game's own folder as a full path; a relative one would
        // measure whatever folder the program runs in, and a drive's root is no game's.
        const std::string& written = location->get<std::string>();
        const fs::path folder = platform::utf8_path(written);
        if (!has_control_character(written) && folder.is_absolute() && folder.has_relative_path()) {
            size = size_if_folder(folder);
        }
    }
    return Game{name->get<std::string>(), "Epic Games", size, false, false};
}

std::vector<Game> epic_games() {
    std::vector<Game> games;
    const fs::path manifests =
        platform::known_folder(platform::KnownFolder::ProgramData) / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    for (const fs::path& item : matching_files(manifests, "", ".item")) {
        try {
            if (auto game = epic_game(item)) games.push_back(std::move(*game));
        } catch (const std::exception&) {
            continue;
        }
    }
    return games;
}

}  // namespace

std::vector<Game> detect_installed_games() {
    if (!platform::is_windows()) return {};
    std::vector<Game> games = steam_games();
    std::vector<Game> epic = epic_games();
    games.insert(games.end(), std::make_move_iterator(epic.begin()), std::make_move_iterator(epic.end()));
    return games;
}

}  // namespace quarvel::games
