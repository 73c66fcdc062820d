#pragma once

// How the units built on the dashboard plug into it. A page unit adds one entry to
// the page table, keyed by its page key (the keys of FEATURE_META): how the page is
// built, whether it is kept once built and built ahead of time, and the jobs it
// gives the dashboard's start: its sidebar badge, timed start-up jobs and readings
// for the shared result cache. The frame runs them and names no page itself. A
// page without an entry shows its title and an empty panel.

#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/page_host.h"

namespace quarvel::shell {

// Builds the page: first takes its body from PageHost::panel(), then fills it.
using PageRenderer = std::function<void(PageHost&)>;
// A page built in slices between other events; the first slice calls panel().
using PageSlices = std::vector<std::function<void()>>;
using SteppedBuilder = std::function<PageSlices(PageHost&)>;

// One reading merged into the dashboard's shared result cache at start.
struct CacheReading {
    std::string key;
    std::function<std::any()> read;  // off the UI thread; an empty any adds nothing
};

// A job of the dashboard's start, run on the UI thread `delay` after the dashboard
// is made (at once, before the first page opens, for a zero delay).
struct StartupJob {
    std::chrono::milliseconds delay{0};
    std::function<void(PageHost&)> run;
};

// What a navigation badge shows; an empty text hides it.
struct NavBadgeText {
    std::string text;
    bool complete = true;
};

struct PageEntry {
    PageRenderer render;   // a plain page
    SteppedBuilder steps;  // or a stepped one (its plain build runs every slice at once)
    std::function<std::unique_ptr<PageState>(PageHost&)> make_state;
    // Built once, then kept hidden while another page is shown and shown again
    // without rebuilding (its page hook runs then).
    bool kept = false;
    // Built this long after the dashboard is made, hidden (a kept page; a stepped
    // one builds its first slice then and the rest between other events).
    std::optional<std::chrono::milliseconds> build_ahead;
    // Computes the page's sidebar badge off the UI thread, shortly after start and
    // on refresh_nav_badges(); none (or a throw) leaves the badge as it is.
    std::function<std::optional<NavBadgeText>()> badge;
    std::vector<StartupJob> startup;
    // Read one after another on one background thread as the dashboard opens,
    // together with every other page's; a reading that throws is left out.
    std::vector<CacheReading> prefetch;
};

using PageTable = std::map<std::string, PageEntry, std::less<>>;

struct DashboardParts {
    PageTable pages;
    // Start-up jobs that belong to no page (the quiet update check).
    std::vector<StartupJob> startup;
    // Readings that belong to no page, read with the pages' own (the clean-up of
    // installers an earlier update left behind).
    std::vector<CacheReading> prefetch;
    // The sidebar's "Check for updates" button.
    std::function<void(PageHost&)> manual_update_check;
};

// The parts of this build: every page unit's entry. Defined with the pages.
DashboardParts dashboard_parts();

}  // namespace quarvel::shell
