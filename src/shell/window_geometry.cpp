#include "shell/window_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/text.h"
#include "shell/config.h"

namespace quarvel::shell {

namespace {

std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// Characters, not bytes: a UTF-8 continuation byte does not start a character.
std::size_t character_count(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

}  // namespace

std::optional<WindowSize> parse_window_size(std::string_view text) {
    auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto width = parse_int(text.substr(0, x));
    auto height = parse_int(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return WindowSize{*width, *height};
}

std::string configured_window_size() {
    return std::to_string(config::WINDOW_WIDTH) + "x" + std::to_string(config::WINDOW_HEIGHT);
}

WindowSize fit_to_screen(WindowSize asked, WindowSize screen) {
    return {std::min(asked.width, std::max(900, screen.width - 40)),
            std::min(asked.height, std::max(600, screen.height - 70))};
}

WindowPoint centred_position(WindowSize screen, WindowSize window) {
    return {std::max(0, (screen.width - window.width) / 2),
            std::max(0, static_cast<int>((screen.height - window.height) / 2.2))};
}

WindowPoint modal_position(WindowPoint root_at, WindowSize root, WindowSize screen, WindowSize dialog) {
    if (root.width <= 1 || root.height <= 1) {
        root_at = {0, 0};
        root = screen;
    }
    return {std::max(0, root_at.x + root.width / 2 - dialog.width / 2),
            std::max(0, root_at.y + root.height / 2 - dialog.height / 2)};
}

std::optional<WindowSize> corrected_size(WindowSize asked, WindowSize real, double scale) {
    if (scale <= 0) scale = 1.0;
    // nearbyint rounds half to even under the default rounding mode.
    double extra_width = real.width - std::nearbyint(asked.width * scale);
    double extra_height = real.height - std::nearbyint(asked.height * scale);
    if (std::abs(extra_width) <= 1 && std::abs(extra_height) <= 1) return std::nullopt;
    return WindowSize{std::max(600, static_cast<int>(std::nearbyint(asked.width - extra_width / scale))),
                      std::max(500, static_cast<int>(std::nearbyint(asked.height - extra_height / scale)))};
}

std::string shorten(std::string_view text, std::size_t limit) {
    std::string joined;
    bool gap = false;
    for (char c : text) {
        if (platform::is_ascii_space(c)) {
            gap = !joined.empty();
            continue;
        }
        if (gap) joined += ' ';
        gap = false;
        joined += c;
    }
    if (character_count(joined) <= limit) return joined;
    std::string cut(first_characters(joined, limit == 0 ? 0 : limit - 1));
    while (!cut.empty() && platform::is_ascii_space(cut.back())) cut.pop_back();
    return cut + "…";
}

}  // namespace quarvel::shell
