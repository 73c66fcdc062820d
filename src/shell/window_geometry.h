#pragma once

// The arithmetic of the main window's size and place: the size text every screen
// uses, fitting it to the screen, centring, and the correction of a window that
// came out larger than asked. Toolkit-free, so the rules are tested on their own.

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::shell {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct WindowPoint {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPoint&) const = default;
};

inline constexpr int TITLEBAR_HEIGHT = 38;

// "<width>x<height>" with a lower-case x; nothing for any other text.
std::optional<WindowSize> parse_window_size(std::string_view text);
// The configured window size as text, "1280x860".
std::string configured_window_size();

// The asked size fitted to a screen of the given logical size: never wider than
// the screen less 40 nor taller than it less 70, but never below 900 x 600.
WindowSize fit_to_screen(WindowSize asked, WindowSize screen_logical);

// Top-left corner that sits the window a little above the true centre.
WindowPoint centred_position(WindowSize screen, WindowSize window);

// The top-left corner of a dialog of `dialog` size over the centre of `root`.
// A root that has no size yet (1 pixel or less) is replaced by the whole screen.
WindowPoint modal_position(WindowPoint root_at, WindowSize root, WindowSize screen, WindowSize dialog);

// One step of the size correction: the size to ask for so that a window measured
// at `real` screen pixels ends up at `asked` logical pixels, or nothing when it
// is within a pixel already.
std::optional<WindowSize> corrected_size(WindowSize asked, WindowSize real, double scale);

// Every run of white space made one space, the ends trimmed; a text still longer
// than `limit` characters is cut to limit - 1 and ends in "…".
std::string shorten(std::string_view text, std::size_t limit);

}  // namespace quarvel::shell
