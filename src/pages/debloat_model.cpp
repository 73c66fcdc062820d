#include "pages/debloat_model.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"

namespace quarvel::pages {

namespace {

constexpr std::string_view SEPARATOR = "  \xC2\xB7  ";  // two blanks, a middle dot, two blanks
constexpr std::size_t NAMED_IN_CONFIRMATION = 5;

std::string lower(const std::string& text) { return platform::ascii_lower(text); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool shown_by(DebloatFilter filter, const InstalledApp& app) {
    switch (filter) {
        case DebloatFilter::All: return true;
        case DebloatFilter::Windows: return app.kind == apps::AppKind::Windows;
        case DebloatFilter::Desktop: return app.kind == apps::AppKind::Desktop;
    }
    return true;
}

std::string names_joined(const std::vector<InstalledApp>& apps, std::size_t count) {
    std::string names;
    for (std::size_t i = 0; i < count && i < apps.size(); ++i) {
        if (i > 0) names += ", ";
        names += apps[i].name;
    }
    return names;
}

constexpr std::string_view ELEVATED_PER_USER_NOTE =
    "Its uninstaller comes from a per-user entry, which any program can write, and it will run with administrator "
    "rights.";

}  // namespace

std::string_view filter_key(DebloatFilter filter) {
    switch (filter) {
        case DebloatFilter::All: return "all";
        case DebloatFilter::Windows: return "windows";
        case DebloatFilter::Desktop: return "desktop";
    }
    return "all";
}

std::string_view sort_key(DebloatSort sort) { return sort == DebloatSort::Size ? "size" : "name"; }

DebloatFilter filter_from_key(std::string_view key) {
    for (DebloatFilter filter : {DebloatFilter::Windows, DebloatFilter::Desktop}) {
        if (key == filter_key(filter)) return filter;
    }
    return DebloatFilter::All;
}

DebloatSort sort_from_key(std::string_view key) { return key == "size" ? DebloatSort::Size : DebloatSort::Name; }

std::string size_label(double size_gb) {
    char digits[32];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), size_gb);
    std::string number(digits, error == std::errc() ? end : digits);
    if (number.find_first_of(".e") == std::string::npos) number += ".0";
    return "~" + number + " GB";
}

std::string app_detail_line(const InstalledApp& app) {
    std::string line = app.kind == apps::AppKind::Windows ? "Windows App" : "Desktop App";
    if (!app.publisher.empty()) line.append(SEPARATOR).append(app.publisher);
    if (app.size_gb && *app.size_gb != 0) line.append(SEPARATOR).append(size_label(*app.size_gb));
    return line;
}

std::string safe_row_detail(const InstalledApp& app) {
    std::string detail = app.per_user ? "per-user entry: remove it on its own" : "";
    if (app.size_gb && *app.size_gb != 0) {
        if (!detail.empty()) detail.append(SEPARATOR);
        detail += size_label(*app.size_gb);
    }
    return detail;
}

std::string removal_progress_text(const apps::RemovalQueue::Progress& progress) {
    return "Removing " + std::to_string(progress.number) + " of " + std::to_string(progress.total) + ": " +
           progress.name + "...";
}

// ---------------------------------------------------------------- the model

void DebloatModel::set_apps(std::vector<InstalledApp> apps) {
    apps_ = std::move(apps);
    scanned_ = true;
    selected_.clear();
}

std::vector<std::size_t> DebloatModel::visible() const {
    const std::string needle = lower(platform::trim(search));
    std::vector<std::size_t> shown;
    shown.reserve(apps_.size());
    for (std::size_t i = 0; i < apps_.size(); ++i) {
        const InstalledApp& app = apps_[i];
        if (!shown_by(filter, app)) continue;
        if (!needle.empty() && !contains(lower(app.name), needle) && !contains(lower(app.publisher), needle)) continue;
        shown.push_back(i);
    }
    if (sort == DebloatSort::Size) {
        std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
            return apps_[a].size_gb.value_or(0) > apps_[b].size_gb.value_or(0);
        });
    } else {
        std::vector<std::string> keys(apps_.size());
        for (std::size_t i : shown) keys[i] = lower(apps_[i].name);
        std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    }
    return shown;
}

std::string DebloatModel::found_line() const {
    if (scanning) return {};
    return "Found " + std::to_string(visible().size()) + " apps" + std::string(SEPARATOR) +
           std::to_string(selected_.size()) + " selected";
}

DebloatStats DebloatModel::stats() const {
    const auto safe = static_cast<std::size_t>(
        std::count_if(apps_.begin(), apps_.end(), [](const InstalledApp& app) { return app.bloat; }));
    return {apps_.size(), safe, selected_.size()};
}

void DebloatModel::set_selected(const std::string& id, bool selected) {
    if (selected) {
        selected_.insert(id);
    } else {
        selected_.erase(id);
    }
}

void DebloatModel::select_visible(bool selected) {
    for (std::size_t i : visible()) set_selected(apps_[i].id, selected);
}

std::vector<InstalledApp> DebloatModel::selected_apps() const {
    std::vector<InstalledApp> chosen;
    for (const InstalledApp& app : apps_) {
        if (selected(app.id)) chosen.push_back(app);
    }
    return chosen;
}

std::vector<InstalledApp> DebloatModel::safe_apps() const {
    std::vector<InstalledApp> safe;
    std::copy_if(apps_.begin(), apps_.end(), std::back_inserter(safe), [](const InstalledApp& app) { return app.bloat; });
    return safe;
}

std::vector<InstalledApp> DebloatModel::bulk_safe_apps() const {
    std::vector<InstalledApp> safe = safe_apps();
    std::erase_if(safe, [](const InstalledApp& app) { return app.per_user; });
    return safe;
}

void DebloatModel::forget_removed(const std::vector<apps::RemovalQueue::Outcome>& outcomes) {
    for (const auto& outcome : outcomes) {
        if (!outcome.result.ok) continue;
        std::erase_if(apps_, [&](const InstalledApp& app) { return app.id == outcome.app.id; });
        selected_.erase(outcome.app.id);
    }
}

// ---------------------------------------------------------------- questions

DebloatConfirmation confirm_remove_one(const InstalledApp& app, bool elevated) {
    std::string message = "This uninstalls \"" + app.name +
                          "\" from this PC. It can usually be reinstalled later if you change your mind.";
    if (app.per_user && elevated) message.append(" ").append(ELEVATED_PER_USER_NOTE);
    return {"Remove " + app.name, message};
}

DebloatConfirmation confirm_remove_selected(const std::vector<InstalledApp>& apps, bool elevated) {
    std::string names = names_joined(apps, NAMED_IN_CONFIRMATION);
    if (apps.size() > NAMED_IN_CONFIRMATION) {
        names += " and " + std::to_string(apps.size() - NAMED_IN_CONFIRMATION) + " more";
    }
    std::string message = "This uninstalls: " + names + ". This can't be undone from Quarvel.";
    std::vector<InstalledApp> per_user;
    std::copy_if(apps.begin(), apps.end(), std::back_inserter(per_user), [](const auto& app) { return app.per_user; });
    if (elevated && !per_user.empty()) {
        message += " The uninstallers of " + names_joined(per_user, per_user.size()) +
                   " come from per-user entries, which any program can write, and will run with administrator "
                   "rights.";
    }
    return {"Remove " + std::to_string(apps.size()) + " app(s)", message};
}

DebloatConfirmation confirm_remove_all_safe(const std::vector<InstalledApp>& apps) {
    return {"Remove all safe apps",
            "This uninstalls " + std::to_string(apps.size()) + " app(s) flagged as safe-to-remove bloatware."};
}

}  // namespace quarvel::pages
