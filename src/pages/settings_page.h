#pragma once

// The Settings page: the program's own options. Launch at startup (read ahead as
// the dashboard opens, switched through a worker since schtasks takes seconds),
// the preference switches, Restart as Admin, and the danger zone: revert
// everything (minutes; its progress and report survive leaving the page) and
// uninstall, after which the window closes and nothing is saved again.

#include <chrono>

#include "shell/page_registry.h"

namespace quarvel::pages {

inline constexpr std::chrono::milliseconds CLOSE_AFTER_UNINSTALL{2500};

void render_settings(shell::PageHost& host);

// Registers settings, with the startup_enabled reading of the shared cache.
void add_settings_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
