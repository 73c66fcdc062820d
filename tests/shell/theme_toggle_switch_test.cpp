#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "shell/config.h"
#include "shell/theme.h"
#include "shell/toggle_switch.h"
#include "theme_test_app.h"

namespace quarvel::shell {
namespace {

QColor track_colour(ToggleSwitch& toggle, qreal dpr) {
    QImage image(toggle.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    toggle.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Between the knob's two resting places, on the middle line.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(ToggleSwitch, UserClicksReportTheNewStateAndProgramChangesDoNot) {
    testing::theme_test_app();
    ToggleSwitch toggle;
    QSignalSpy clicked(&toggle, &QAbstractButton::clicked);
    EXPECT_EQ(track_colour(toggle, 1.0), qcolor(config::COLOR_BORDER_ACCENT));

    QTest::mouseClick(&toggle, Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(clicked.at(0).at(0).toBool());
    EXPECT_EQ(toggle.knob_position(), 1.0);
    EXPECT_EQ(track_colour(toggle, 1.5), qcolor(config::COLOR_ACCENT));

    // A failed action puts it back: no second click reported.
    toggle.setChecked(false);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(toggle.knob_position(), 0.0);

    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(toggle.isChecked());
}

TEST(ToggleSwitch, ItsOnEndTakesThePagesAccent) {
    testing::theme_test_app();
    ToggleSwitch toggle;
    toggle.set_on_color(config::COLOR_ACCENT_VIOLET);
    EXPECT_EQ(track_colour(toggle, 1.0), qcolor(config::COLOR_BORDER_ACCENT)) << "off stays the border colour";
    toggle.setChecked(true);
    EXPECT_EQ(track_colour(toggle, 1.0), qcolor(config::COLOR_ACCENT_VIOLET));
}

}  // namespace
}  // namespace quarvel::shell
