/*
 * Turns the logo file into the pictures the screens draw. logo_picture() reads the file,
 * logo_source() puts a blank square in for a missing one, and the cached functions at the end hand
 * that source to fit_image(), render_logo_glow() or render_logo_watermark(). Sizes come in as
 * logical pixels and become device pixels in device_size(); each result is tagged with its ratio
 * so that painting scales it back. The logo and the caches are function-local statics, filled on
 * first use and shared by later callers.
 */
#include "shell/brand_images.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "shell/config.h"
#include "shell/render_cache.h"
#include "shell/theme.h"

namespace quarvel::shell {

namespace {

using PictureKey = std::tuple<int, double, double>;

QSize device_size(QSize logical, qreal dpr) {
    // Rounded per side and never below 1, so a tiny size still gives an image that can be painted:
    // 153 at a ratio of 1.5 gives 229.5, rounded to 230.
    return {std::max(1, qRound(logical.width() * dpr)), std::max(1, qRound(logical.height() * dpr))};
}

QImage transparent(QSize logical, qreal dpr) {
    QImage image(device_size(logical, dpr), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    return image;
}

// The halo's alpha at distance r from the centre, r = 1 on the inscribed circle.
double halo_alpha(double r) { return 140.25 * std::pow(std::max(0.0, 1.0 - r), 2.4) / 255.0; }

std::optional<QImage> load_image(const std::filesystem::path& path) {
    QImage image;
    if (!image.load(QString::fromStdU16String(path.u16string()))) return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage blank_image() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

QImage load_image_or_blank(const std::filesystem::path& path) {
    std::optional<QImage> image = load_image(path);
    return image ? *image : blank_image();
}

const std::optional<QImage>& logo_picture() {
    static const std::optional<QImage> logo = load_image(config::logo_large_path());
    return logo;
}

const QImage& logo_source() {
    static const QImage logo = logo_picture() ? *logo_picture() : blank_image();
    return logo;
}

QImage fit_image(const QImage& source, QSize logical, qreal dpr) {
    if (source.isNull()) return transparent(logical, dpr);
    const QSize target = device_size(logical, dpr);
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Each pass halves both sides while both are at least twice the target. A 1024 px logo for a
    // 96 px target goes 512, 256, 128, and the last step takes 128 to 96.
    while (image.width() >= 2 * target.width() && image.height() >= 2 * target.height()) {
        image = image.scaled(image.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(dpr);
    return image;
}

QImage render_logo_glow(const QImage& logo, int logo_px, double spread, qreal dpr) {
    const int side = std::max(1, static_cast<int>(logo_px * spread));
    QImage halo = transparent({side, side}, dpr);
    halo.setDevicePixelRatio(1.0);  // painted in device pixels, tagged at the end
    const qreal side_px = halo.width();
    {
        QPainter painter(&halo);
        QLinearGradient brand(0, 0, side_px, 0);
        brand.setStops(qt_gradient_stops(config::BRAND_STOPS));
        painter.fillRect(halo.rect(), brand);

        QRadialGradient falloff(QPointF(side_px / 2, side_px / 2), side_px / 2);
        // The gradient interpolates linearly between stops, so the curve is approximated by 25
        // samples; beyond r = 1 the last stop, alpha 0, carries on and leaves the corners
        // transparent.
        constexpr int SAMPLES = 24;
        for (int i = 0; i <= SAMPLES; ++i) {
            double r = static_cast<double>(i) / SAMPLES;
            falloff.setColorAt(r, QColor(0, 0, 0, qRound(255 * halo_alpha(r))));
        }
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(halo.rect(), falloff);

        if (!logo.isNull()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            QImage mark = fit_image(logo, {logo_px, logo_px}, dpr);
            mark.setDevicePixelRatio(1.0);
            // The margin is halved in whole logical pixels before scaling: 96 px with a spread of
            // 1.6 gives a side of 153, a margin of 28, and an offset of 42 at a ratio of 1.5.
            const int offset = qRound(((side - logo_px) / 2) * dpr);
            painter.drawImage(QPoint(offset, offset), mark);
        }
    }
    halo.setDevicePixelRatio(dpr);
    return halo;
}

QImage render_logo_watermark(const QImage& logo, int px, double opacity, qreal dpr) {
    QImage mark = fit_image(logo, {px, px}, dpr);
    QPainter painter(&mark);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // The painter works in logical units because the image carries its ratio, so the device size
    // is divided by dpr to cover it all.
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(mark.size()) / dpr),
                     QColor(0, 0, 0, qRound(255 * std::clamp(opacity, 0.0, 1.0))));
    return mark;
}

QImage logo_image(int px, qreal dpr) {
    static RenderCache<PictureKey> cache(8);
    return cache.get({px, dpr, 1.0}, [&] { return fit_image(logo_source(), {px, px}, dpr); });
}

QImage logo_with_glow_image(int logo_px, qreal dpr, double spread) {
    static RenderCache<PictureKey> cache(8);
    return cache.get({logo_px, dpr, spread}, [&] { return render_logo_glow(logo_source(), logo_px, spread, dpr); });
}

QImage logo_watermark_image(int px, qreal dpr, double opacity) {
    static RenderCache<PictureKey> cache(4);
    return cache.get({px, dpr, opacity}, [&] { return render_logo_watermark(logo_source(), px, opacity, dpr); });
}

void prewarm_brand_images(qreal dpr) {
    // Uses the default spread, so only callers asking for the same size, ratio and spread find
    // these in the cache.
    for (int logo_px : {96, 72}) logo_with_glow_image(logo_px, dpr);
}

}  // namespace quarvel::shell
