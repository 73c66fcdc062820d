#include <gtest/gtest.h>

#include <memory>

#include <QCheckBox>
#include <QFontDatabase>
#include <QImage>
#include <QRadioButton>
#include <QStyle>

#include "shell/brand_style.h"
#include "shell/config.h"
#include "shell/theme.h"
#include "theme_test_app.h"

namespace quarvel::shell {
namespace {

using namespace config;

struct LerpCase {
    double t;
    const char* hex;
};

TEST(LerpHex, BrandStopsAtTheEndsMiddleAndOutside) {
    const LerpCase cases[] = {
        {0.0, "#00aefe"},  {1.0, "#8e20fe"}, {0.5, "#1f7bff"},
        // k = 0.5 on the first pair: 15.5 and 148.5 are rounded down.
        {0.25, "#0f94fe"},
        {-1.0, "#00aefe"}, {2.0, "#8e20fe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lerp_hex(BRAND_STOPS, c.t), c.hex) << "t = " << c.t;
    }
}

TEST(LerpStops, TwoStopsAtOnePositionGiveTheFirstThere) {
    constexpr StopList hard_edge{{0.0, "#000000"}, {0.5, "#FF0000"}, {0.5, "#0000FF"}, {1.0, "#00FF00"}};
    EXPECT_EQ(lerp_hex(hard_edge, 0.5), "#ff0000");
    EXPECT_EQ(lerp_hex(hard_edge, 0.75), "#007f7f");

    constexpr StopList one_place{{0.3, "#102030"}, {0.3, "#FFFFFF"}};
    EXPECT_EQ(lerp_hex(one_place, 0.0), "#102030");
    // Past every pair: the last stop.
    EXPECT_EQ(lerp_hex(one_place, 0.9), "#ffffff");
}

TEST(LerpStops, ASingleStopIsItsColourEverywhere) {
    constexpr StopList single{{0.4, "#ABCDEF"}};
    EXPECT_EQ(lerp_stops(single, 0.0), Rgb(0xAB, 0xCD, 0xEF));
    EXPECT_EQ(lerp_stops(single, 1.0), Rgb(0xAB, 0xCD, 0xEF));
}

TEST(MixHex, BlendsWithTheIntegerPartOfEveryChannel) {
    EXPECT_EQ(mix_hex("#000000", "#FFFFFF", 0.5), "#7f7f7f");
    EXPECT_EQ(mix_hex(COLOR_DANGER, COLOR_BG_CARD, 0.65), "#642d3f");
    EXPECT_EQ(mix_hex("#123456", "#ABCDEF", 0.0), "#123456");
    EXPECT_EQ(mix_hex("#123456", "#ABCDEF", 1.0), "#abcdef");
    // Leading '#' characters are skipped, and upper-case digits are read.
    EXPECT_EQ(mix_hex("##FF0000", "0000FF", 0.5), "#7f007f");
}

TEST(MixHex, ExtrapolationStaysAColour) {
    EXPECT_EQ(mix_hex("#808080", "#FFFFFF", 2.0), "#ffffff");
    EXPECT_EQ(mix_hex("#808080", "#FFFFFF", -2.0), "#000000");
}

TEST(MixStops, SubduesEveryColourAndKeepsPositions) {
    StopList subdued = mix_stops(BRAND_STOPS, COLOR_BG_PANEL, 0.55);
    ASSERT_EQ(subdued.size(), BRAND_STOPS.size());
    for (std::size_t i = 0; i < subdued.size(); ++i) {
        EXPECT_EQ(subdued[i].position, BRAND_STOPS[i].position);
        EXPECT_EQ(to_hex(subdued[i].color), mix_hex(to_hex(BRAND_STOPS[i].color), COLOR_BG_PANEL, 0.55));
    }
}

TEST(HexToRgb, RejectsWhatIsNotAColour) {
    EXPECT_THROW(hex_to_rgb("#12345"), std::invalid_argument);
    EXPECT_THROW(hex_to_rgb("#12345G"), std::invalid_argument);
    EXPECT_EQ(hex_to_rgb("#00AEFE"), Rgb(0, 0xAE, 0xFE));
}

TEST(QtGradientStops, KeepsAHardEdgeAsTwoDistinctPositions) {
    constexpr StopList hard_edge{{0.0, "#000000"}, {0.5, "#FF0000"}, {0.5, "#0000FF"}, {1.0, "#00FF00"}};
    QGradientStops stops = qt_gradient_stops(hard_edge, 0.5);
    ASSERT_EQ(stops.size(), 4);
    EXPECT_EQ(stops[1].first, 0.5);
    EXPECT_GT(stops[2].first, 0.5);
    EXPECT_LT(stops[2].first, 0.5 + 1e-9);
    EXPECT_EQ(stops[2].second.blue(), 255);
    EXPECT_NEAR(stops[2].second.alphaF(), 0.5, 0.01);
}

TEST(FontFamily, FirstInstalledFallbackWins) {
    EXPECT_EQ(pick_font_family({"DejaVu Sans", "Segoe UI"}), "Segoe UI");
    EXPECT_EQ(pick_font_family({"DejaVu Sans", "arial"}), "Arial");
    EXPECT_EQ(pick_font_family({"Noto Sans", "DejaVu Sans"}), "DejaVu Sans");
    EXPECT_EQ(pick_font_family({"Noto Sans"}), "Segoe UI");
}

TEST(FontFamily, ThemeFontIsInstalledAndSizedInLogicalPixels) {
    testing::theme_test_app();
    EXPECT_TRUE(QFontDatabase::families().contains(font_family()));
    QFont bold = theme_font(13, true);
    EXPECT_EQ(bold.pixelSize(), 13);
    EXPECT_EQ(bold.weight(), QFont::Bold);
}

TEST(BrandStyleSheet, EverySlotIsFilledFromThePalette) {
    QString sheet = brand_style_sheet();
    EXPECT_FALSE(sheet.contains('@'));
    EXPECT_TRUE(sheet.contains("QScrollBar::handle:hover { background: #333B7A; }"));
    EXPECT_TRUE(sheet.contains("QPushButton:hover { background: #4D9BFF; }"));
    EXPECT_TRUE(sheet.contains("QMenu { background: #161B3C;"));
}

// The indicator's middle: the accent fill when checked (away from the mark's
// strokes), the card colour when not.
TEST(BrandStyle, ChecksAndRadiosFillWithTheAccentWhenOn) {
    testing::theme_test_app();
    std::unique_ptr<QStyle> style(make_brand_style());
    QCheckBox check("Remember my settings");
    QRadioButton radio("Performance");
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(&check), static_cast<QAbstractButton*>(&radio)}) {
        button->setStyle(style.get());
        button->resize(button->sizeHint());
        for (bool on : {false, true}) {
            button->setChecked(on);
            QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            const int middle = image.height() / 2;
            const QColor sample = image.pixelColor(4, middle - 4);
            EXPECT_EQ(sample.rgb(), qcolor(on ? COLOR_ACCENT : COLOR_BG_CARD).rgb())
                << button->metaObject()->className() << (on ? " on" : " off");
        }
    }
}

}  // namespace
}  // namespace quarvel::shell
