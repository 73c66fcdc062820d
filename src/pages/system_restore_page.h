#pragma once

// The System Restore page: a card that creates a restore point and a card that
// lists the points with Restore and Delete on each row, Refresh and Delete All. It
// is rebuilt each time it opens and lists the points again. Every action runs off
// the UI thread with its own buttons held off until its answer is back; the
// activity entry is written by the action itself, so one that ends after the page
// has gone is logged all the same.

#include "shell/page_registry.h"

namespace quarvel::shell {
class PageHost;
}

namespace quarvel::pages {

void render_system_restore(shell::PageHost& host);

// Registers system_restore.
void add_system_restore_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
