#pragma once

// How the units built on the dashboard plug into it. A page unit adds one entry to
// the page table, keyed by its page key (the keys of FEATURE_META), and the
// dashboard calls it when the page opens; the other slots are the jobs of the
// dashboard's start-up timers that later units fill. A page without an entry shows
// its title and an empty panel.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarvel::shell {

class Dashboard;

// The state a page keeps across its rebuilds, one object per page, made when the
// dashboard is made and owned by it (Dashboard::state<T>(key)).
struct PageState {
    virtual ~PageState() = default;
};

// Builds the page: first takes its body from Dashboard::panel(), then fills it.
using PageRenderer = std::function<void(Dashboard&)>;
// A page built in slices between other events; the first slice calls panel().
using PageSlices = std::vector<std::function<void()>>;
using SteppedBuilder = std::function<PageSlices(Dashboard&)>;

struct PageEntry {
    PageRenderer render;   // a plain page
    SteppedBuilder steps;  // or a stepped one (its plain build runs every slice at once)
    std::function<std::unique_ptr<PageState>(Dashboard&)> make_state;
};

using PageTable = std::map<std::string, PageEntry, std::less<>>;

// One reading merged into the dashboard's shared result cache at start.
struct CacheReading {
    std::string key;
    std::function<std::any()> read;  // off the UI thread; an empty any adds nothing
};

struct BadgeCount {
    int applied = 0;
    int total = 0;
};

struct DashboardParts {
    PageTable pages;
    // Read one after another on one background thread as the dashboard opens;
    // a reading that throws is skipped.
    std::vector<CacheReading> prefetch;
    // The jobs of the start-up timers, each run on the UI thread when its time comes.
    std::function<void(Dashboard&)> start_shared_scan;       // at once
    std::function<std::optional<BadgeCount>()> count_applied_tweaks;  // 1200 ms, off the UI thread
    std::function<void(Dashboard&)> refresh_slow_tweaks;     // 1500 ms
    std::function<void(Dashboard&)> quiet_update_check;      // 2500 ms
    std::function<void(Dashboard&)> refresh_network_states;  // 3000 ms
    // The sidebar's "Check for updates" button.
    std::function<void(Dashboard&)> manual_update_check;
};

// The parts of this build: every page unit's entry. Defined with the pages.
DashboardParts dashboard_parts();

}  // namespace quarvel::shell
