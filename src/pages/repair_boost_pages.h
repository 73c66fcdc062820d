#pragma once

// The Fix & Repair and Game Boost pages: one renderer over a module list, which
// draws the row plan of repair_boost_model. The pages are rebuilt each time they
// open and read the applied-state record again; rows that run tools do so off the
// UI thread with their buttons held off until the result is back.

#include <vector>

#include "shell/page_registry.h"
#include "tweaks/tweak_modules.h"

namespace quarvel::shell {
class PageHost;
}

namespace quarvel::pages {

void render_tweak_list(shell::PageHost& host, const std::vector<tweaks::TweakModule>& modules);

// Registers fix_repair and game_boost.
void add_repair_boost_pages(shell::DashboardParts& parts);

}  // namespace quarvel::pages
