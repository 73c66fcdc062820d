#pragma once

// The first dashboard lays out and paints a few hundred texts at once. The font
// look-ups, the fallback fonts (the navigation's emoji) and the rasterised glyphs
// are shared caches, so they are filled ahead, while the splash is on view,
// a few fonts per turn of the event loop.

#include <QObject>

namespace quarvel::shell {

// Starts filling the caches in slices on the UI thread; stops with `owner`.
void warm_dashboard_text(QObject* owner, double device_pixel_ratio);

}  // namespace quarvel::shell
