#include <gtest/gtest.h>

#include "shell/window_geometry.h"

namespace quarvel::shell {
namespace {

TEST(WindowSize, ParsesOnlyWidthLowerCaseXHeight) {
    EXPECT_EQ(parse_window_size("1280x860"), (WindowSize{1280, 860}));
    EXPECT_EQ(configured_window_size(), "1280x860");
    for (const char* bad : {"1280X860", "1280", "x860", "1280x", "12a0x860", "-5x10", ""}) {
        EXPECT_FALSE(parse_window_size(bad)) << bad;
    }
}

struct FitCase {
    WindowSize screen;
    WindowSize expected;
};

TEST(WindowSize, FirstScreenFitsTheScreenWithinItsLowerBounds) {
    const WindowSize asked{1280, 860 + TITLEBAR_HEIGHT};
    const FitCase cases[] = {
        {{1366, 768}, {1280, 698}},   // 768 - 70, not 898
        {{1024, 700}, {984, 630}},    // the screen less its margins
        {{800, 600}, {900, 600}},     // the lower bounds win over the screen
        {{2560, 1440}, {1280, 898}},  // a big screen keeps the asked size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_to_screen(asked, c.screen), c.expected) << c.screen.width << "x" << c.screen.height;
    }
}

TEST(WindowPlace, CentresALittleAboveTheMiddleAndNeverOffTheScreen) {
    EXPECT_EQ(centred_position({1920, 1080}, {1280, 898}), (WindowPoint{320, 82}));
    EXPECT_EQ(centred_position({800, 600}, {900, 650}), (WindowPoint{0, 0}));
}

TEST(WindowPlace, ModalCentresOnTheRootOrOnTheScreenWhileTheRootHasNoSize) {
    EXPECT_EQ(modal_position({100, 50}, {1280, 898}, {1920, 1080}, {380, 230}), (WindowPoint{550, 384}));
    EXPECT_EQ(modal_position({100, 50}, {1, 1}, {1920, 1080}, {380, 230}), (WindowPoint{770, 425}));
    EXPECT_EQ(modal_position({0, 0}, {200, 100}, {1920, 1080}, {380, 230}), (WindowPoint{0, 0}));
}

TEST(SizeCorrection, CompensatesTheFrameAllowanceOfAStrippedCaption) {
    // 4 x 31 too large at scale 1: asking that much less gives the right size.
    EXPECT_EQ(corrected_size({1280, 898}, {1284, 929}, 1.0), (WindowSize{1276, 867}));
    // Within a pixel: left alone.
    EXPECT_FALSE(corrected_size({1280, 898}, {1281, 897}, 1.0));
    // At 1.5 the real size is in screen pixels: 6 x 46 extra is 4 x 31 logical.
    EXPECT_EQ(corrected_size({1280, 898}, {1926, 1393}, 1.5), (WindowSize{1276, 867}));
    // Never below 600 x 500.
    EXPECT_EQ(corrected_size({620, 520}, {900, 900}, 1.0), (WindowSize{600, 500}));
}

TEST(Shorten, JoinsWhiteSpaceAndCutsWithAnEllipsis) {
    EXPECT_EQ(shorten("a  b\n c", 10), "a b c");
    EXPECT_EQ(shorten("abcdefghijkl", 5), "abcd…");
    EXPECT_EQ(shorten("abc de fgh", 5), "abc…");  // the space before the cut goes
    EXPECT_EQ(shorten("  héllo  ", 5), "héllo");  // characters, not bytes
    EXPECT_EQ(shorten("ééééééé", 3), "éé…");
}

}  // namespace
}  // namespace quarvel::shell
