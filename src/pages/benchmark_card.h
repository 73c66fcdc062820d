#pragma once

// The benchmark's result card as a picture: the layout of benchmark/card_layout
// drawn with QPainter over the background gradient and its blurred glow. UI thread.

#include <filesystem>

#include <QImage>

#include "store/json_file.h"

namespace quarvel::pages {

// 1080 x 1350, opaque RGB. A missing or unreadable logo is left out.
QImage render_card(const store::Json& before, const store::Json& after, const std::filesystem::path& logo);

// render_card with the product's logo, kept for the last pair of run times shown:
// rebuilding the page does not draw (and blur) it again.
QImage cached_card(const store::Json& before, const store::Json& after);

}  // namespace quarvel::pages
