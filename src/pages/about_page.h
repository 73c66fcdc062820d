#pragma once

// The About page: the product and its version, what it changes and what it never
// touches, the system it runs on (from the snapshot the dashboard read ahead, else
// read off the UI thread, since a snapshot takes a noticeable while) and the
// window's geometry.

#include "shell/page_registry.h"

namespace quarvel::pages {

void render_about(shell::PageHost& host);

// Registers about.
void add_about_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
