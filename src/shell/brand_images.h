#pragma once

// The logo's pictures: plain, with its soft gradient halo, and as a faint
// watermark. Each is rendered for one device pixel ratio straight at device
// resolution (the image carries that ratio, so it is drawn at its logical size),
// cached by its arguments, and safe to make on any thread. A missing or unreadable
// logo gives transparent pictures of the asked sizes, never an error.

#include <filesystem>
#include <optional>

#include <QImage>
#include <QSize>

namespace quarvel::shell {

// An image file as premultiplied ARGB; a transparent 256 x 256 image when the file
// is missing or unreadable, so a missing asset never stops a screen being built.
QImage load_image_or_blank(const std::filesystem::path& path);

// The logo (config::logo_large_path()), read once: as premultiplied ARGB, or
// nothing when its file is missing or unreadable.
const std::optional<QImage>& logo_picture();
// The same, with a transparent 256 x 256 image for a missing logo.
const QImage& logo_source();

// `source` resampled to a logical size at a device pixel ratio: halved step by step
// while far above the target, so large-to-small reductions stay smooth.
QImage fit_image(const QImage& source, QSize logical, qreal dpr);

// ---- from a given logo (uncached)

// The logo at logo_px centred on a square of int(logo_px * spread), over a halo of
// the brand gradient whose alpha falls from 140 at the centre to 0 at the rim as
// (1 - r)^2.4.
QImage render_logo_glow(const QImage& logo, int logo_px, double spread, qreal dpr);
// The logo at px x px with its alpha multiplied by opacity.
QImage render_logo_watermark(const QImage& logo, int px, double opacity, qreal dpr);

// ---- from the product's logo (cached)

QImage logo_image(int px, qreal dpr);
QImage logo_with_glow_image(int logo_px, qreal dpr, double spread = 1.6);
QImage logo_watermark_image(int px, qreal dpr, double opacity = 0.12);

// Renders ahead of time the glowing logos the sign-in screen and the About page
// show (96 and 72 px). Meant for a worker thread started by the splash screen.
void prewarm_brand_images(qreal dpr);

}  // namespace quarvel::shell
