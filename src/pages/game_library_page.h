#pragma once

// The Game Library page: the user's games as cards in three columns, each with its
// size, whether it is optimised, and Optimize / Revert; an add dialog offering the
// detected installs and the popular titles, or an executable to browse for; a scan
// of the Steam and Epic Games libraries that merges what it finds. The library is
// loaded when the dashboard is made and saved after every change. Detection and
// Optimize run off the UI thread, the card's buttons held off while Optimize runs.

#include "shell/page_registry.h"

namespace quarvel::pages {

// Registers game_library.
void add_game_library_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
