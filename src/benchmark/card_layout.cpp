#include "benchmark/card_layout.h"

#include <algorithm>
#include <optional>

#include "benchmark/benchmark_results.h"
#include "platform/text.h"

#ifndef QUARVEL_WEB_ADDRESS
#define QUARVEL_WEB_ADDRESS "quarvel.app"
#endif

namespace quarvel::benchmark {

namespace {

using store::Json;

constexpr std::string_view ARROW = "\xE2\x86\x92";     // U+2192
constexpr std::string_view DASH = "\xE2\x80\x94";      // U+2014
constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";  // U+2026
constexpr std::string_view ALMOST = "\xE2\x89\x88";    // U+2248
constexpr std::string_view MIDDLE_DOT = "\xC2\xB7";    // U+00B7

constexpr int CONTENT_W = CARD_W - 2 * CARD_MARGIN;
constexpr int HIGHLIGHTS_TOP = 236;
constexpr int FIT_MIN_PX = 28;
constexpr int PILL_MIN_Y = 540;
constexpr int ROW_H = 70;
constexpr int ROW_RIGHT = 988;
constexpr int BADGE_MIN_W = 84;
constexpr double BADGE_SHADE = 0.22;
constexpr std::size_t CPU_TEXT_MAX = 46;
constexpr std::size_t CPU_TEXT_CUT = 45;
constexpr std::array<std::string_view, 12> MONTHS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Moment {
    int year, month, day, hour, minute;
};

int digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || !platform::is_ascii_digit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// YYYY-MM-DDTHH:MM:SS, the form runs are stamped with.
std::optional<Moment> parse_time(const Json& record) {
    if (!record.is_object() || !record.contains("time") || !record["time"].is_string()) return std::nullopt;
    const std::string text = record["time"].get<std::string>();
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const Moment m{digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2), digits(text, 11, 2), digits(text, 14, 2)};
    if (m.year < 0 || m.month < 1 || m.month > 12 || m.day < 1 || m.day > 31 || m.hour < 0 || m.hour > 23 ||
        m.minute < 0 || m.minute > 59 || digits(text, 17, 2) < 0 || digits(text, 17, 2) > 59) {
        return std::nullopt;
    }
    return m;
}

std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string remove_all(std::string text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

// Code points, so a cut never splits a character.
std::size_t utf8_length(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
std::string utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] & 0xC0) != 0x80 && seen++ == count) return std::string(text.substr(0, i));
    }
    return std::string(text);
}

Ink verdict_ink(Verdict verdict) {
    switch (verdict) {
        case Verdict::Better: return Ink::Success;
        case Verdict::Worse: return Ink::Danger;
        case Verdict::Same: break;
    }
    return Ink::TextFaint;
}

std::string score_line(const Json& before, const Json& after, std::string_view after_arrow_gap) {
    return std::to_string(record_score(before)) + std::string(after_arrow_gap) + std::string(ARROW) +
           std::string(after_arrow_gap) + std::to_string(record_score(after));
}

// The highlights or the no-change lines; answers the y below them.
int lay_out_highlights(CardLayout& card, const std::vector<std::string>& highlights, const MeasureText& measure) {
    if (highlights.empty()) {
        card.texts.push_back({"No measurable change", 76, true, Ink::Text, Anchor::TopLeft, CARD_MARGIN, HIGHLIGHTS_TOP});
        card.texts.push_back({"Results stayed within normal run-to-run noise.", 30, false, Ink::TextDim, Anchor::TopLeft,
                              CARD_MARGIN, 340});
        return 400;
    }
    int y = HIGHLIGHTS_TOP;
    const int first_px = fit_font(highlights[0], CONTENT_W, 132, FIT_MIN_PX, true, measure);
    card.texts.push_back({highlights[0], first_px, true, Ink::Gradient, Anchor::TopLeft, CARD_MARGIN, y});
    y += first_px + 34;
    for (std::size_t i = 1; i < highlights.size(); ++i) {
        const int px = fit_font(highlights[i], CONTENT_W, 58, FIT_MIN_PX, true, measure);
        card.texts.push_back({highlights[i], px, true, Ink::Text, Anchor::TopLeft, CARD_MARGIN, y});
        y += 72;
    }
    return y;
}

void lay_out_row(CardLayout& card, const ComparisonRow& row, int ry, bool first, const MeasureText& measure) {
    const int cy = ry + ROW_H / 2;
    if (!first) card.lines.push_back({92, ry, ROW_RIGHT, ry, Ink::Border, 2});
    card.texts.push_back({row.label, 27, false, Ink::TextDim, Anchor::LeftMiddle, 96, cy});

    const std::string badge = row.verdict == Verdict::Same ? std::string(ALMOST) : signed_pct(row.pct);
    const Ink ink = verdict_ink(row.verdict);
    const int badge_w = std::max(static_cast<int>(measure(badge, 24, true)) + 30, BADGE_MIN_W);
    const int x0 = ROW_RIGHT - badge_w;
    card.boxes.push_back({x0, cy - 22, ROW_RIGHT, cy + 22, 22, ink, BADGE_SHADE, ink, 2});
    card.texts.push_back({badge, 24, true, ink, Anchor::Centre, (x0 + ROW_RIGHT) / 2, cy});

    const std::string after = fmt_value(row.after, row.unit, row.decimals);
    const int after_x = x0 - 24 - static_cast<int>(measure(after, 28, true));
    card.texts.push_back({after, 28, true, Ink::Text, Anchor::LeftMiddle, after_x, cy});
    const int arrow_x = after_x - 16;
    card.texts.push_back({std::string(ARROW), 26, false, Ink::TextFaint, Anchor::RightMiddle, arrow_x, cy});
    card.texts.push_back({fmt_value(row.before, row.unit, row.decimals), 26, false, Ink::TextFaint, Anchor::RightMiddle,
                          arrow_x - 36, cy});
}

}  // namespace

std::string_view web_address() { return QUARVEL_WEB_ADDRESS; }

int fit_font(std::string_view text, double max_width, int start_px, int min_px, bool bold, const MeasureText& measure) {
    for (int px = start_px; px > min_px; px -= 4) {
        if (measure(text, px, bold) <= max_width) return px;
    }
    return min_px;
}

std::string card_cpu_text(const Json& record) {
    std::string cpu;
    if (record.is_object() && record.contains("system") && record["system"].is_object()) {
        const Json& system = record["system"];
        if (system.contains("cpu") && system["cpu"].is_string()) cpu = system["cpu"].get<std::string>();
    }
    cpu = platform::trim(remove_all(remove_all(cpu, "(R)"), "(TM)"));
    if (cpu.empty()) return "Windows PC";
    if (utf8_length(cpu) > CPU_TEXT_MAX) cpu = utf8_prefix(cpu, CPU_TEXT_CUT) + std::string(ELLIPSIS);
    return cpu;
}

std::string card_date(const Json& record) {
    const auto m = parse_time(record);
    if (!m) return "";
    return two_digits(m->day) + " " + std::string(MONTHS[static_cast<std::size_t>(m->month - 1)]) + " " +
           std::to_string(m->year);
}

std::string record_when(const Json& record) {
    const auto m = parse_time(record);
    if (!m) return "";
    return card_date(record) + ", " + two_digits(m->hour) + ":" + two_digits(m->minute);
}

CardLayout card_layout(const Json& before, const Json& after, bool has_logo, const MeasureText& measure) {
    const std::vector<ComparisonRow> rows = compare(before, after);
    const std::vector<std::string> highlights = headline(rows);
    CardLayout card;
    card.title_x = has_logo ? 184 : CARD_MARGIN;
    card.texts.push_back({"Quarvel", 54, true, Ink::Gradient, Anchor::TopLeft, card.title_x, 70});
    card.texts.push_back({"BENCHMARK  " + std::string(MIDDLE_DOT) + "  BEFORE vs AFTER", 22, true, Ink::TextDim,
                          Anchor::TopLeft, card.title_x + 2, 134});

    int y = std::max(lay_out_highlights(card, highlights, measure) + 14, PILL_MIN_Y);
    const std::string pill = "Quarvel Score   " + score_line(before, after, "  ");
    const int pill_w = static_cast<int>(measure(pill, 32, true)) + 56;
    card.boxes.push_back({CARD_MARGIN, y, CARD_MARGIN + pill_w, y + 70, 35, Ink::Card, 1.0, Ink::BorderAccent, 2});
    card.texts.push_back({pill, 32, true, Ink::Text, Anchor::LeftMiddle, 100, y + 35});
    y += 98;

    std::vector<const ComparisonRow*> shown;
    for (std::string_view key : CARD_ROWS) {
        auto found = std::find_if(rows.begin(), rows.end(), [&](const ComparisonRow& row) { return row.key == key; });
        if (found != rows.end()) shown.push_back(&*found);
    }
    const int box_h = static_cast<int>(shown.size()) * ROW_H + 24;
    card.boxes.push_back({64, y, 1016, y + box_h, 28, Ink::Card, 1.0, Ink::Border, 2});
    for (std::size_t i = 0; i < shown.size(); ++i) {
        lay_out_row(card, *shown[i], y + 12 + static_cast<int>(i) * ROW_H, i == 0, measure);
    }

    card.lines.push_back({72, 1228, 1008, 1228, Ink::Border, 2});
    card.texts.push_back({card_cpu_text(after), 24, false, Ink::TextDim, Anchor::LeftMiddle, 72, 1258});
    card.texts.push_back({card_date(after), 22, false, Ink::TextFaint, Anchor::LeftMiddle, 72, 1292});
    card.texts.push_back({std::string(web_address()), 34, true, Ink::Gradient, Anchor::RightMiddle, 1008, 1274});
    return card;
}

std::string share_text(const Json& before, const Json& after) {
    const std::vector<std::string> highlights = headline(compare(before, after));
    const std::string scores = score_line(before, after, " ");
    const std::string tail = " " + std::string(DASH) + " " + std::string(web_address());
    if (highlights.empty()) return "Quarvel Score " + scores + tail;
    std::string joined;
    for (const std::string& text : highlights) {
        if (!joined.empty()) joined += " " + std::string(MIDDLE_DOT) + " ";
        joined += text;
    }
    return "My PC after Quarvel: " + joined + " (Quarvel Score " + scores + ")" + tail;
}

}  // namespace quarvel::benchmark
