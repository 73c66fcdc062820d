#pragma once

// The two diagnostics objects that live as long as the dashboard, kept in its
// shared result cache: the basic scan every asker shares (Home's health card, the
// PC scan, the warm-up at start) and the System File Checker run, which outlives
// the page that started it. UI thread.

#include "diagnostics/pc_scan.h"
#include "shell/page_host.h"

namespace quarvel::pages {

diagnostics::SharedScan& shared_scan(shell::PageHost& host);
diagnostics::SfcRun& sfc_run(shell::PageHost& host);

// The shared basic scan, started as the dashboard opens so Home finds it warm.
void warm_shared_scan(shell::PageHost& host);

}  // namespace quarvel::pages
