#pragma once

// The Startup Apps page: the user's own startup entries, each with a switch that
// turns it off (into the program's backup key) and on again. The list is read as
// the page is built and every switch acts at once: each is two registry calls.

#include "shell/page_registry.h"

namespace quarvel::pages {

inline constexpr const char* STARTUP_APPS_PAGE = "startup_apps";

void render_startup_apps(shell::PageHost& host);

// Registers startup_apps.
void add_startup_apps_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
