#include "benchmark/card_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarvel::benchmark {
namespace {

using store::Json;

// Every character is 0.6 em wide: enough to reason about widths.
double measure(std::string_view text, int px, bool) {
    const auto chars = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return static_cast<double>(chars) * px * 0.6;
}

Json record(Json metrics, long long score, std::string cpu = "AMD Ryzen 7 7800X3D 8-Core Processor") {
    return Json{{"time", "2025-01-31T14:05:09"}, {"metrics", std::move(metrics)}, {"score", score},
                {"system", {{"cpu", std::move(cpu)}}}};
}

Json all_metrics(double fps, Json ping) {
    return {{"fps_avg", fps},     {"fps_low1", 200.0}, {"latency_avg", 0.5}, {"latency_p99", 1.2},
            {"cpu_single", 900.0}, {"idle_cpu", 2.0},   {"processes", 210.0}, {"ping", ping}};
}

const CardText* text_at(const CardLayout& card, std::string_view text) {
    auto found = std::find_if(card.texts.begin(), card.texts.end(), [&](const CardText& t) { return t.text == text; });
    return found == card.texts.end() ? nullptr : &*found;
}

// The rows box is the one box reaching x = 1016.
const CardBox& rows_box(const CardLayout& card) {
    return *std::find_if(card.boxes.begin(), card.boxes.end(), [](const CardBox& b) { return b.x1 == 1016; });
}

TEST(CardLayout, ShowsACardRowPerComparedMetricAndShrinksWithoutPing) {
    const Json before = record(all_metrics(300, 20), 900);
    const CardLayout with_ping = card_layout(before, record(all_metrics(330, 20), 950), true, measure);
    const CardLayout no_ping = card_layout(before, record(all_metrics(330, nullptr), 950), true, measure);
    EXPECT_EQ(rows_box(with_ping).y1 - rows_box(with_ping).y0, 7 * 70 + 24);
    EXPECT_EQ(rows_box(no_ping).y1 - rows_box(no_ping).y0, 6 * 70 + 24);
    EXPECT_EQ(text_at(with_ping, "CPU single-core"), nullptr);  // compared, but not a card row
    ASSERT_NE(text_at(with_ping, "Network latency"), nullptr);
    EXPECT_EQ(text_at(no_ping, "Network latency"), nullptr);
    EXPECT_EQ(with_ping.title_x, 184);
    EXPECT_EQ(text_at(with_ping, "Quarvel")->ink, Ink::Gradient);
}

TEST(CardLayout, WithoutHighlightsSaysSoAndPutsThePillAtItsLowest) {
    const Json same = record(all_metrics(300, 20), 900);
    const CardLayout card = card_layout(same, same, false, measure);
    ASSERT_NE(text_at(card, "No measurable change"), nullptr);
    EXPECT_EQ(card.title_x, 72);
    const std::string pill = "Quarvel Score   900  \xE2\x86\x92  900";
    ASSERT_NE(text_at(card, pill), nullptr);
    EXPECT_EQ(text_at(card, pill)->y, 540 + 35);
    // Every row reads "same": the almost-equal sign in the faint ink on a badge of the least width.
    const auto badges = std::count_if(card.texts.begin(), card.texts.end(), [](const CardText& t) {
        return t.text == "\xE2\x89\x88" && t.ink == Ink::TextFaint;
    });
    EXPECT_EQ(badges, 7);
    const auto narrowest = std::min_element(card.boxes.begin(), card.boxes.end(), [](const CardBox& a, const CardBox& b) {
        return a.x1 - a.x0 < b.x1 - b.x0;
    });
    EXPECT_EQ(narrowest->x1 - narrowest->x0, 84);
    EXPECT_DOUBLE_EQ(narrowest->fill_shade, 0.22);
}

TEST(CardLayout, FitsTheFirstHighlightToTheWidthAndLaysOutARowRightToLeft) {
    Json faster = all_metrics(330, 20);
    faster["fps_low1"] = 230.0;
    const CardLayout card = card_layout(record(all_metrics(300, 20), 900), record(faster, 950), true, measure);
    const CardText* first = text_at(card, "+10% FPS");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ink, Ink::Gradient);
    EXPECT_EQ(first->px, 132);  // short enough for the largest size
    const CardText* second = text_at(card, "+15% 1% lows");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->y, 236 + 132 + 34);

    const CardText* badge = text_at(card, "+10%");
    const CardText* after = text_at(card, "330 FPS");
    const CardText* before = text_at(card, "300 FPS");
    ASSERT_TRUE(badge && after && before);
    EXPECT_EQ(badge->ink, Ink::Success);
    const int badge_w = std::max(static_cast<int>(measure("+10%", 24, true)) + 30, 84);
    EXPECT_EQ(after->x, 988 - badge_w - 24 - static_cast<int>(measure("330 FPS", 28, true)));
    EXPECT_EQ(before->x, after->x - 16 - 36);
    EXPECT_EQ(before->anchor, Anchor::RightMiddle);
}

TEST(CardLayout, FitFontStepsDownByFourAndStopsAtTheMinimum) {
    EXPECT_EQ(fit_font("short", 936, 132, 28, true, measure), 132);
    EXPECT_EQ(fit_font(std::string(20, 'x'), 936, 132, 28, true, measure), 76);  // 20 * 0.6 * 76 = 912
    EXPECT_EQ(fit_font(std::string(200, 'x'), 936, 132, 28, true, measure), 28);
}

TEST(CardLayout, TheFooterNamesTheCpuAndTheDate) {
    struct Case {
        std::string cpu;
        std::string shown;
    };
    const std::string long_name(60, 'A');
    for (const Case& c : {Case{"Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz ", "Intel Core i7-9700K CPU @ 3.60GHz"},
                          Case{long_name, std::string(45, 'A') + "\xE2\x80\xA6"}, Case{std::string(46, 'B'), std::string(46, 'B')},
                          Case{"", "Windows PC"}}) {
        SCOPED_TRACE(c.cpu);
        const Json run = record(all_metrics(300, 20), 900, c.cpu);
        EXPECT_EQ(card_cpu_text(run), c.shown);
        EXPECT_NE(text_at(card_layout(run, run, true, measure), c.shown), nullptr);
    }
    const Json run = record(all_metrics(300, 20), 900);
    EXPECT_EQ(card_date(run), "31 Jan 2025");
    EXPECT_EQ(record_when(run), "31 Jan 2025, 14:05");
    for (const char* bad : {"yesterday", "2025-13-01T10:00:00", "2025-01-31 14:05:09"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(record_when(Json{{"time", bad}}), "");
    }
    EXPECT_EQ(record_when(Json::object()), "");
}

TEST(CardLayout, ShareTextCarriesTheHighlightsAndTheScores) {
    const std::string address(web_address());
    const Json before = record(all_metrics(300, 20), 900);
    EXPECT_EQ(share_text(before, before), "Quarvel Score 900 \xE2\x86\x92 900 \xE2\x80\x94 " + address);
    const Json faster = record(all_metrics(330, 20), 950);
    EXPECT_EQ(share_text(before, faster),
              "My PC after Quarvel: +10% FPS (Quarvel Score 900 \xE2\x86\x92 950) \xE2\x80\x94 " + address);
}

}  // namespace
}  // namespace quarvel::benchmark
