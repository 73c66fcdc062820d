#pragma once

// The Home page: the greeting, the PC health score of the shared basic scan, Quick
// Boost, the live CPU / GPU / RAM chart, the getting-started steps and the newest
// activity of this run.

#include "shell/page_registry.h"

namespace quarvel::pages {

void render_home(shell::PageHost& host);

// Registers home, with the warm-up of the shared scan and the readings the
// dashboard caches as it opens (cpu_name, sysinfo).
void add_home_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
