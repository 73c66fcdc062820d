#include <gtest/gtest.h>

#include <memory>

#include <QPainter>

#include "shell/brand_images.h"
#include "shell/config.h"
#include "shell/gradient_widgets.h"
#include "theme_test_app.h"

namespace quarvel::shell {
namespace {

int max_alpha(const QImage& image) {
    int highest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) highest = std::max(highest, image.pixelColor(x, y).alpha());
    }
    return highest;
}

// A stand-in logo: an opaque white disc on transparency.
QImage disc_logo() {
    QImage logo(64, 64, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(8, 8, 48, 48));
    return logo;
}

TEST(BrandImages, AMissingFileIsATransparentPicture) {
    const QImage blank = load_image_or_blank("/nonexistent/logo_large.png");
    EXPECT_EQ(blank.size(), QSize(256, 256));
    EXPECT_EQ(max_alpha(blank), 0);

    const QImage fitted = fit_image(blank, {18, 18}, 1.5);
    EXPECT_EQ(fitted.size(), QSize(27, 27));
    EXPECT_EQ(fitted.devicePixelRatio(), 1.5);
    EXPECT_EQ(max_alpha(fitted), 0);

    EXPECT_EQ(render_logo_watermark(blank, 120, 0.12, 1.0).size(), QSize(120, 120));
    EXPECT_EQ(max_alpha(render_logo_watermark(blank, 120, 0.12, 1.0)), 0);
}

TEST(BrandImages, GlowIsASoftHaloAroundTheCentredLogo) {
    for (qreal dpr : {1.0, 1.5}) {
        // int(96 x 1.6) = 153 logical pixels square.
        const QImage halo_only = render_logo_glow(QImage(), 96, 1.6, dpr);
        ASSERT_EQ(halo_only.size(), QSize(qRound(153 * dpr), qRound(153 * dpr))) << dpr;
        const int centre = halo_only.width() / 2;
        EXPECT_NEAR(halo_only.pixelColor(centre, centre).alpha(), 140, 4) << dpr;
        EXPECT_EQ(halo_only.pixelColor(0, 0).alpha(), 0) << dpr;              // outside the inscribed circle
        EXPECT_EQ(halo_only.pixelColor(0, centre).alpha(), 0) << dpr;         // on the rim
        EXPECT_LT(halo_only.pixelColor(centre / 2, centre).alpha(), 40) << dpr;  // falls off steeply

        const QImage glowing = render_logo_glow(disc_logo(), 96, 1.6, dpr);
        EXPECT_EQ(glowing.pixelColor(centre, centre), QColor(Qt::white)) << dpr;
    }
}

TEST(BrandImages, WatermarkScalesTheLogosAlpha) {
    const QImage mark = render_logo_watermark(disc_logo(), 120, 0.12, 2.0);
    EXPECT_EQ(mark.size(), QSize(240, 240));
    EXPECT_NEAR(max_alpha(mark), 0.12 * 255, 2);
}

TEST(BrandImages, TheShippedLogoIsASquareWithTransparency) {
    const QImage logo = load_image_or_blank(config::logo_large_path());
    ASSERT_GE(logo.width(), 256);
    EXPECT_EQ(logo.width(), logo.height());
    EXPECT_EQ(logo.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(max_alpha(logo), 255);
}

TEST(BrandImages, DisplayImageRendersForTheRatioItIsPaintedAt) {
    testing::theme_test_app();
    std::vector<qreal> asked;
    DisplayImage picture({30, 30}, [&asked](qreal dpr) {
        asked.push_back(dpr);
        QImage image(QSize(30, 30) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        image.setDevicePixelRatio(dpr);
        return image;
    });
    for (qreal dpr : {1.0, 1.0, 2.0}) {
        QImage target(QSize(30, 30) * dpr, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(dpr);
        target.fill(Qt::transparent);
        picture.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(target.pixelColor(target.width() - 1, target.height() - 1), QColor(Qt::red));
    }
    EXPECT_EQ(asked, (std::vector<qreal>{1.0, 2.0}));  // the second paint at 1.0 reused the picture
}

}  // namespace
}  // namespace quarvel::shell
