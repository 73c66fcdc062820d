#pragma once

// The Debloating page without its widgets: the scan result and the selection, the
// visible list under filter, search and sort, the counts, the texts of the rows, the
// found line, the confirmations and the removal progress. It lives on the UI thread.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/installed_apps.h"
#include "apps/removal_queue.h"

namespace quarvel::pages {

using apps::InstalledApp;

enum class DebloatFilter { All, Windows, Desktop };
enum class DebloatSort { Name, Size };

// The preference words; a word the page does not know reads as the default
// ("all", "name").
std::string_view filter_key(DebloatFilter filter);
std::string_view sort_key(DebloatSort sort);
DebloatFilter filter_from_key(std::string_view key);
DebloatSort sort_from_key(std::string_view key);

struct DebloatStats {
    std::size_t installed = 0;
    std::size_t safe = 0;
    std::size_t selected = 0;

    friend bool operator==(const DebloatStats&, const DebloatStats&) = default;
};

struct DebloatConfirmation {
    std::string title;
    std::string message;

    friend bool operator==(const DebloatConfirmation&, const DebloatConfirmation&) = default;
};

// "Windows App" or "Desktop App", the publisher when known, "~{size} GB" when known
// and not 0, joined by "  ·  ".
std::string app_detail_line(const InstalledApp& app);
// "~0.35 GB"; a whole number keeps one decimal ("~2.0 GB").
std::string size_label(double size_gb);
// The right-hand note of a Safe to Remove row: the size when known and not 0; a
// per-user entry also says that it is removed on its own.
std::string safe_row_detail(const InstalledApp& app);
// "Removing 2 of 5: Steam...".
std::string removal_progress_text(const apps::RemovalQueue::Progress& progress);

class DebloatModel {
public:
    // ---- the scan
    void set_apps(std::vector<InstalledApp> apps);  // also empties the selection
    const std::vector<InstalledApp>& apps() const { return apps_; }
    // A scan has answered (the list may have been emptied since).
    bool scanned() const { return scanned_; }
    bool scanning = false;

    // ---- what shows
    DebloatFilter filter = DebloatFilter::All;
    DebloatSort sort = DebloatSort::Name;
    std::string search;
    // Indices into apps(), in the order shown.
    std::vector<std::size_t> visible() const;
    // "Found {visible} apps  ·  {selected} selected"; empty while scanning.
    std::string found_line() const;
    DebloatStats stats() const;

    // ---- the selection (kept through filter, sort and search)
    bool selected(const std::string& id) const { return selected_.count(id) > 0; }
    void set_selected(const std::string& id, bool selected);
    // Ticks or unticks every visible application; hidden ones keep their state.
    void select_visible(bool selected);
    std::vector<InstalledApp> selected_apps() const;  // in apps() order

    // ---- the Safe to Remove section
    std::vector<InstalledApp> safe_apps() const;  // every bloatware app, in apps() order
    // What "Remove All Safe Apps" removes: per-user entries are left to be removed
    // one by one, after their own question.
    std::vector<InstalledApp> bulk_safe_apps() const;

    // ---- after removals: the removed apps leave the list and the selection
    void forget_removed(const std::vector<apps::RemovalQueue::Outcome>& outcomes);

private:
    std::vector<InstalledApp> apps_;
    bool scanned_ = false;
    std::set<std::string> selected_;
};

// The questions before removing. `elevated`: uninstallers run with administrator
// rights, which a per-user entry's question must say.
DebloatConfirmation confirm_remove_one(const InstalledApp& app, bool elevated);
DebloatConfirmation confirm_remove_selected(const std::vector<InstalledApp>& apps, bool elevated);
DebloatConfirmation confirm_remove_all_safe(const std::vector<InstalledApp>& apps);

}  // namespace quarvel::pages
