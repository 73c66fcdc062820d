#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include "shell/config.h"
#include "shell/gradient_widgets.h"
#include "shell/theme.h"
#include "theme_test_app.h"

namespace quarvel::shell {
namespace {

using namespace config;

// Paints a widget into a transparent image at a device pixel ratio, as a window on
// a scaled screen would get it.
QImage render(QWidget& widget, qreal dpr) {
    QImage image(QSize(std::ceil(widget.width() * dpr), std::ceil(widget.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A colour within a few steps per channel (antialiasing, gradient tables).
::testing::AssertionResult near_colour(QColor actual, Rgb expected, int tolerance = 6) {
    if (std::abs(actual.red() - expected.r) <= tolerance && std::abs(actual.green() - expected.g) <= tolerance &&
        std::abs(actual.blue() - expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not near " << to_hex(expected);
}

void send_enter(QWidget& widget) {
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(&widget, &enter);
}

void send_leave(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

class GradientWidgets : public ::testing::Test {
protected:
    void SetUp() override { testing::theme_test_app(); }
};

// ---------------------------------------------------------------- buttons

TEST_F(GradientWidgets, ButtonWidthFollowsTheTextWithAFloorOf140) {
    struct Case {
        int characters;
        int width;
    };
    const Case cases[] = {{0, 140}, {5, 140}, {14, 140}, {15, 148}, {20, 186}, {30, 262}, {45, 376}};
    for (const auto& c : cases) {
        const QString text(c.characters, 'x');
        EXPECT_EQ(gradient_button_width(text), c.width) << c.characters << " characters";
        GradientButton button(text);
        EXPECT_EQ(button.size(), QSize(c.width, 32));
    }
    // Characters, not UTF-16 units: a 15-character text with emoji outside the BMP.
    EXPECT_EQ(gradient_button_width(QString::fromUtf8("\xF0\x9F\x8E\xAE" "Game Boost ON") + "!"), 148);
}

TEST_F(GradientWidgets, ButtonTakesGivenSizes) {
    GradientButton primary("Apply All", {.width = 104, .height = 32});
    EXPECT_EQ(primary.size(), QSize(104, 32));
    GradientOutlineButton outline("Check for updates", {.width = 172, .height = 30});
    EXPECT_EQ(outline.size(), QSize(172, 30));
    GradientOutlineButton sized_by_text(QString(30, 'x'));
    EXPECT_EQ(sized_by_text.size(), QSize(262, 32));
}

// The fill spans the button's own width in device pixels at every ratio: sampled
// above the text, the left end is the first stop, the middle the stop list at 0.5,
// the right end the last stop, and the rounded corners stay clear.
TEST_F(GradientWidgets, ButtonPaintsItsGradientOnceAtTheDeviceRatio) {
    for (qreal dpr : {1.0, 1.5, 2.0}) {
        GradientButton button("Run", {.width = 200, .height = 32});
        const QImage image = render(button, dpr);
        ASSERT_EQ(image.size(), QSize(std::ceil(200 * dpr), std::ceil(32 * dpr))) << dpr;
        const int row = static_cast<int>(5 * dpr);
        const int right = image.width() - 1 - static_cast<int>(3 * dpr);
        EXPECT_TRUE(near_colour(image.pixelColor(static_cast<int>(3 * dpr), row), BUTTON_STOPS.front().color)) << dpr;
        EXPECT_TRUE(near_colour(image.pixelColor(image.width() / 2, row), lerp_stops(BUTTON_STOPS, 0.5))) << dpr;
        EXPECT_TRUE(near_colour(image.pixelColor(right, row), BUTTON_STOPS.back().color)) << dpr;
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << dpr;
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0) << dpr;
        EXPECT_EQ(image.pixelColor(image.width() / 2, row).alpha(), 255) << dpr;
    }
}

TEST_F(GradientWidgets, ButtonHoverShowsTheHoverGradient) {
    GradientButton button("Run", {.width = 200});
    send_enter(button);
    EXPECT_TRUE(button.hovered());
    EXPECT_TRUE(near_colour(render(button, 1.0).pixelColor(3, 5), BUTTON_STOPS_HOVER.front().color));
    send_leave(button);
    EXPECT_TRUE(near_colour(render(button, 1.0).pixelColor(3, 5), BUTTON_STOPS.front().color));
}

TEST_F(GradientWidgets, ButtonFiresOnPressOfTheLeftButtonOnly) {
    int fired = 0;
    GradientButton button("Run", {.command = [&] { ++fired; }});
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(fired, 1);  // on the press, before any release
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(fired, 1);
    QTest::mousePress(&button, Qt::RightButton);
    EXPECT_EQ(fired, 1);

    // A command that replaces itself runs once and leaves the new one in place.
    button.set_command([&] {
        fired += 10;
        button.set_command([&] { fired += 100; });
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(fired, 111);
}

TEST_F(GradientWidgets, DisabledButtonIgnoresClicksAndHoverAndDims) {
    int fired = 0;
    GradientButton button("Checking...", {.width = 200, .command = [&] { ++fired; }});
    button.set_text_color(qcolor(COLOR_SUCCESS));
    button.setEnabled(false);

    QTest::mousePress(&button, Qt::LeftButton);
    send_enter(button);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(button.shown_text_color(), qcolor(GradientButton::DISABLED_TEXT_COLOR));
    const QColor dimmed = render(button, 1.0).pixelColor(100, 5);
    EXPECT_NEAR(dimmed.alpha(), 0.35 * 255, 3);  // the normal fill at 35 %, not the hover one
    send_leave(button);

    // Enabled again: the rest colour the caller chose comes back, clicks work.
    button.setEnabled(true);
    EXPECT_EQ(button.shown_text_color(), qcolor(COLOR_SUCCESS));
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(fired, 1);
}

TEST_F(GradientWidgets, OutlineButtonIsARingThatFillsUnderThePointer) {
    GradientOutlineButton button("Uninstall", {.width = 140, .height = 36, .corner_radius = 10},
                                 {DANGER_STOPS, DANGER_FILL_STOPS});
    button.set_text_color(qcolor(COLOR_DANGER));
    for (qreal dpr : {1.0, 1.5}) {
        const QImage ring = render(button, dpr);
        const int middle = ring.height() / 2;
        EXPECT_GT(ring.pixelColor(0, middle).alpha(), 100) << dpr;                    // the ring's left edge
        EXPECT_EQ(ring.pixelColor(static_cast<int>(6 * dpr), middle).alpha(), 0) << dpr;  // hollow inside
    }
    EXPECT_EQ(button.shown_text_color(), qcolor(COLOR_DANGER));

    send_enter(button);
    EXPECT_EQ(button.shown_text_color(), QColor(Qt::white));
    const QImage filled = render(button, 1.0);
    EXPECT_TRUE(near_colour(filled.pixelColor(6, filled.height() / 2), DANGER_FILL_STOPS.front().color, 10));

    send_leave(button);
    EXPECT_EQ(button.shown_text_color(), qcolor(COLOR_DANGER));
}

// ---------------------------------------------------------------- progress bar

TEST_F(GradientWidgets, BarClampsWhatItIsGiven) {
    GradientBar bar;
    EXPECT_EQ(bar.size(), QSize(300, 6));
    EXPECT_EQ(bar.get(), 0.0);
    const std::pair<double, double> cases[] = {{1.5, 1.0}, {-3, 0.0}, {0.25, 0.25}, {NAN, 0.0}, {1.0, 1.0}};
    for (auto [given, stored] : cases) {
        bar.set(given);
        EXPECT_EQ(bar.get(), stored) << given;
    }
}

TEST_F(GradientWidgets, BarFillUnderTwoPixelsIsNotShown) {
    EXPECT_EQ(GradientBar::fill_width_px(300, 0.0066), 0);  // 1.98 px
    EXPECT_EQ(GradientBar::fill_width_px(300, 0.0067), 2);
    EXPECT_EQ(GradientBar::fill_width_px(300, 0.5), 150);
    EXPECT_EQ(GradientBar::fill_width_px(1, 1.0), 0);

    GradientBar bar(300, 6, COLOR_BG_CARD);
    bar.set(0.005);
    const QImage image = render(bar, 1.0);
    EXPECT_TRUE(near_colour(image.pixelColor(1, 3), hex_to_rgb(COLOR_BG_CARD), 2));
}

TEST_F(GradientWidgets, BarSqueezesTheWholeGradientIntoItsFill) {
    for (qreal dpr : {1.0, 1.5}) {
        GradientBar bar(300, 6, COLOR_BG_CARD);
        bar.set(0.5);
        const QImage image = render(bar, dpr);
        ASSERT_EQ(image.size(), QSize(300 * dpr, 6 * dpr));
        const int middle = image.height() / 2;
        const int fill_end = static_cast<int>(150 * dpr);
        EXPECT_TRUE(near_colour(image.pixelColor(static_cast<int>(4 * dpr), middle), BRAND_STOPS.front().color, 12));
        EXPECT_TRUE(near_colour(image.pixelColor(fill_end - static_cast<int>(4 * dpr), middle),
                                BRAND_STOPS.back().color, 12));
        EXPECT_TRUE(near_colour(image.pixelColor(fill_end + static_cast<int>(10 * dpr), middle),
                                hex_to_rgb(COLOR_BG_CARD), 2));
    }
}

TEST_F(GradientWidgets, BarTwoPixelsWideOrLessDrawsNothing) {
    GradientBar bar(2, 6);
    bar.set(1.0);
    const QImage image = render(bar, 1.0);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) EXPECT_EQ(image.pixelColor(x, y).alpha(), 0);
    }
}

// ---------------------------------------------------------------- strips, patches, badge, text

TEST_F(GradientWidgets, StripRunsItsStopsAlongItsLength) {
    const StopList fade{{0.0, COLOR_ACCENT_CYAN}, {0.62, COLOR_ACCENT_VIOLET}, {1.0, COLOR_BG}};
    GradientStrip strip(fade, Qt::Horizontal, 2);
    strip.resize(400, 10);
    EXPECT_EQ(strip.height(), 2);
    const QImage image = render(strip, 1.5);
    ASSERT_EQ(image.height(), 3);
    EXPECT_TRUE(near_colour(image.pixelColor(0, 1), fade.front().color));
    EXPECT_TRUE(near_colour(image.pixelColor(image.width() - 1, 1), hex_to_rgb(COLOR_BG)));

    GradientStrip edge(BRAND_STOPS, Qt::Vertical, 2);
    edge.resize(10, 300);
    EXPECT_EQ(edge.width(), 2);
    const QImage column = render(edge, 1.0);
    EXPECT_TRUE(near_colour(column.pixelColor(1, 0), BRAND_STOPS.front().color));
    EXPECT_TRUE(near_colour(column.pixelColor(1, 299), BRAND_STOPS.back().color));
}

TEST_F(GradientWidgets, PatchKeepsItsSizeAndDirection) {
    std::unique_ptr<GradientPatch> patch(gradient_patch(nullptr, 4, 40, BRAND_STOPS, Qt::Vertical, 2));
    EXPECT_EQ(patch->size(), QSize(4, 40));
    const QImage image = render(*patch, 2.0);
    EXPECT_TRUE(near_colour(image.pixelColor(4, 4), BRAND_STOPS.front().color, 10));
    EXPECT_TRUE(near_colour(image.pixelColor(4, 79), BRAND_STOPS.back().color, 10));
}

TEST_F(GradientWidgets, VersionBadgeWidthHasAFloorOf40) {
    const std::pair<const char*, QSize> cases[] = {
        {"2.1", {40, 22}}, {"10.4", {42, 22}}, {"BETA 12", {63, 22}}, {"", {40, 22}}};
    for (const auto& [text, size] : cases) {
        EXPECT_EQ(version_badge_size(text), size) << text;
        std::unique_ptr<VersionBadge> badge(version_badge(nullptr, text));
        EXPECT_EQ(badge->size(), size) << text;
    }
}

TEST_F(GradientWidgets, BrandTextSpreadsOneGradientOverTheWord) {
    std::unique_ptr<BrandText> tight(brand_text(nullptr, "QUARVEL", 34, 0));
    std::unique_ptr<BrandText> tracked(brand_text(nullptr, "QUARVEL", 34, 7));
    // Six gaps of 7 logical pixels (one pixel either way for rounding up).
    EXPECT_NEAR(tracked->width() - tight->width(), 42, 1);
    EXPECT_EQ(tracked->height(), tight->height());
    EXPECT_GE(tight->height(), 34);

    // The first inked column is near the first stop, the last near the last stop.
    const QImage image = render(*tracked, 1.5);
    auto inked_column = [&image](int from, int step) {
        for (int x = from; x >= 0 && x < image.width(); x += step) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y).alpha() == 255) return image.pixelColor(x, y);
            }
        }
        return QColor();
    };
    EXPECT_TRUE(near_colour(inked_column(0, 1), BRAND_STOPS.front().color, 24));
    EXPECT_TRUE(near_colour(inked_column(image.width() - 1, -1), BRAND_STOPS.back().color, 24));

    const int before = tracked->width();
    set_brand_text(tracked.get(), "Quarvel", 19, 1);
    EXPECT_EQ(tracked->text(), "Quarvel");
    EXPECT_LT(tracked->width(), before);
}

}  // namespace
}  // namespace quarvel::shell
