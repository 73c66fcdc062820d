#pragma once

// The PC Scan page: a start screen, then the hardware checks and the scan report on
// a worker and Windows' System File Checker on a thread of its own, with progress,
// then the result: the health score, the checks grouped by status and a report to
// copy. A running file check survives leaving the page; opening it again re-attaches.

#include "shell/page_registry.h"

namespace quarvel::pages {

void render_pc_scan(shell::PageHost& host);

// Registers pc_scan.
void add_pc_scan_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
