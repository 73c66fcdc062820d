#pragma once

// The BIOS page: the firmware details, read only when the user asks and kept for
// the dashboard's life; export and restart into the firmware settings; every
// recommendation drawn against the feature states Windows reports, read anew on
// each visit; Apply and Revert for the DEP boot policy; a safety notice. Rebuilt on
// every visit. Every console tool runs off the UI thread, its buttons held off
// until it answers.

#include "shell/page_registry.h"

namespace quarvel::pages {

// Registers bios_optimization.
void add_bios_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
