#include "pages/game_library_model.h"

#include <algorithm>

#include "platform/text.h"

namespace quarvel::pages {

namespace {

std::string size_number(double size_gb) { return platform::fixed_decimals(size_gb, 1); }

}  // namespace

std::string game_count_text(std::size_t count) { return std::to_string(count) + " games"; }

std::string publisher_text(const std::string& publisher) { return publisher.empty() ? "Custom" : publisher; }

std::string tile_letter(std::string_view name) {
    if (name.empty()) return {};
    const auto lead = static_cast<unsigned char>(name[0]);
    // A character outside ASCII is kept whole: its lead byte and what follows it.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::string letter(name.substr(0, std::min(length, name.size())));
    letter[0] = platform::ascii_upper(letter[0]);
    return letter;
}

std::string card_size_text(const Game& game) {
    if (!game.size_gb || *game.size_gb == 0.0) return "Unknown";
    return "~" + size_number(*game.size_gb) + " GB";
}

StatusLine card_status(const Game& game) {
    if (game.optimized) return {"Optimized", std::string(config::COLOR_SUCCESS)};
    return {"Not Optimized", std::string(config::COLOR_TEXT_DIM)};
}

std::vector<Candidate> dialog_candidates(const std::vector<Game>& detected) {
    std::vector<Candidate> candidates;
    for (const Game& game : detected) candidates.push_back({game, false});
    const std::set<std::string> found = library_keys(detected);
    for (const games::PopularGame& popular : games::POPULAR_GAMES) {
        if (found.count(games::name_key(popular.name))) continue;
        candidates.push_back(
            {{std::string(popular.name), std::string(popular.publisher), popular.size_gb, false, false}, true});
    }
    return candidates;
}

std::set<std::string> library_keys(const std::vector<Game>& games) {
    std::set<std::string> keys;
    for (const Game& game : games) keys.insert(games::name_key(game.name));
    return keys;
}

std::vector<const Candidate*> visible_candidates(const std::vector<Candidate>& candidates,
                                                 const std::set<std::string>& library_at_open,
                                                 const std::set<std::string>& added, std::string_view search) {
    const std::string needle = games::name_key(search);
    std::vector<const Candidate*> shown;
    for (const Candidate& candidate : candidates) {
        if (library_at_open.count(games::name_key(candidate.game.name)) || added.count(candidate.game.name)) continue;
        if (!needle.empty() && platform::ascii_lower(candidate.game.name).find(needle) == std::string::npos) continue;
        shown.push_back(&candidate);
    }
    return shown;
}

std::string_view empty_candidates_text(bool any_candidates) { return any_candidates ? NO_MATCHES : NO_GAMES_DETECTED; }

std::string candidate_detail(const Candidate& candidate) {
    const Game& game = candidate.game;
    std::string size = "size unknown";
    if (game.size_gb) size = candidate.suggested ? "~" + size_number(*game.size_gb) + " GB typical" : size_number(*game.size_gb) + " GB";
    return publisher_text(game.publisher) + " \xE2\x80\xA2 " + size;
}

Game game_from_candidate(const Candidate& candidate) {
    return {candidate.game.name, publisher_text(candidate.game.publisher), candidate.game.size_gb, false, false};
}

std::string title_from_executable(const std::filesystem::path& file) {
    std::string stem = platform::path_utf8(file.stem());
    for (char& c : stem) {
        if (c == '_' || c == '-') c = ' ';
    }
    std::string title = platform::trim(stem);
    // A byte of a character outside ASCII is taken for a letter, so the word it is in
    // goes on without a capital.
    bool after_letter = false;
    for (char& c : title) {
        const bool letter = platform::is_ascii_alpha(c) || static_cast<unsigned char>(c) >= 0x80;
        if (platform::is_ascii_alpha(c)) c = after_letter ? platform::ascii_lower(c) : platform::ascii_upper(c);
        after_letter = letter;
    }
    return title.empty() ? "Custom Game" : title;
}

Game browsed_game(const std::filesystem::path& file, std::optional<double> size_gb) {
    return {title_from_executable(file), "Custom", size_gb, false, true};
}

std::string missing_file_text(const std::filesystem::path& file) {
    return "That file is no longer there: " + platform::path_utf8(file);
}

std::size_t merge_found_games(std::vector<Game>& library, const std::vector<Game>& found) {
    std::set<std::string> known = library_keys(library);
    std::size_t added = 0;
    for (const Game& game : found) {
        if (!known.insert(games::name_key(game.name)).second) continue;
        library.push_back(game);
        ++added;
    }
    return added;
}

StatusLine scan_end_status(std::size_t added) {
    if (added == 0) return {"No new games found.", std::string(config::COLOR_TEXT_DIM)};
    return {"Found " + std::to_string(added) + " new game(s).", std::string(config::COLOR_SUCCESS)};
}

}  // namespace quarvel::pages
