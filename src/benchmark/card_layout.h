#pragma once

// Where everything on the 1080 x 1350 result card goes, and what it says: the
// highlights fitted to the width, the score pill, one row per shown metric with its
// badge, the footer. The UI draws the layout as it is; text widths come from its
// fonts through the measuring callback, so the layout itself knows no toolkit.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_file.h"

namespace quarvel::benchmark {

inline constexpr int CARD_W = 1080;
inline constexpr int CARD_H = 1350;
inline constexpr int CARD_MARGIN = 72;
// The metrics the card shows, in order: no throughput rows, which mean little to a gamer.
inline constexpr std::array<std::string_view, 7> CARD_ROWS{
    "fps_avg", "fps_low1", "latency_avg", "latency_p99", "idle_cpu", "processes", "ping",
};

// The product's web address printed on the card and in the share text (a build setting).
std::string_view web_address();

// Theme colours by role; Gradient is the brand gradient across the text's own box.
enum class Ink { Text, TextDim, TextFaint, Success, Danger, Card, Border, BorderAccent, Gradient };
// TopLeft: the left end of the ascender line. The others: the text's vertical middle.
enum class Anchor { TopLeft, LeftMiddle, RightMiddle, Centre };

struct CardText {
    std::string text;
    int px = 0;
    bool bold = false;
    Ink ink = Ink::Text;
    Anchor anchor = Anchor::TopLeft;
    int x = 0;
    int y = 0;
};

struct CardBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int radius = 0;
    Ink fill = Ink::Card;
    double fill_shade = 1.0;  // every channel of the fill multiplied by this, truncated
    Ink outline = Ink::Border;
    int outline_px = 2;
};

struct CardLine {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Ink ink = Ink::Border;
    int px = 2;
};

// Drawn in this order: boxes, lines, texts.
struct CardLayout {
    int title_x = CARD_MARGIN;
    std::vector<CardBox> boxes;
    std::vector<CardLine> lines;
    std::vector<CardText> texts;
};

// Advance width in px of a text at a size and weight.
using MeasureText = std::function<double(std::string_view text, int px, bool bold)>;

CardLayout card_layout(const store::Json& before, const store::Json& after, bool has_logo, const MeasureText& measure);

// The first size from start_px down in 4 px steps, while above min_px, at which the
// text fits max_width; min_px when none does.
int fit_font(std::string_view text, double max_width, int start_px, int min_px, bool bold, const MeasureText& measure);

// The record's CPU without "(R)" and "(TM)", cut to 45 characters and "…" when
// longer than 46; "Windows PC" when empty.
std::string card_cpu_text(const store::Json& record);
// "31 Jan 2025" from the record's time; empty when it does not parse.
std::string card_date(const store::Json& record);
// "31 Jan 2025, 14:05"; empty when the time does not parse.
std::string record_when(const store::Json& record);

// One line to paste beside the picture.
std::string share_text(const store::Json& before, const store::Json& after);

}  // namespace quarvel::benchmark
