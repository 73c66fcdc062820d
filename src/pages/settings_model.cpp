#include "pages/settings_model.h"

#include <algorithm>

#include "pages/bios_model.h"
#include "shell/config.h"

namespace quarvel::pages {

using config::COLOR_DANGER;
using config::COLOR_SUCCESS;
using config::COLOR_TEXT_DIM;

const std::vector<PreferenceSwitch>& preference_switches() {
    static const std::vector<PreferenceSwitch> rows{
        {"rememberSettings", "Remember my settings", store::REMEMBER_SETTINGS,
         "Saves your last page, filters and sort order between sessions.", "Nothing is saved between sessions."},
        {"restorePointBeforeBatch", "Create a restore point before batch changes", store::RESTORE_POINT_BEFORE_BATCH,
         "Apply All and profile imports make a System Restore point first, so the whole batch can be rolled back.",
         "Batch changes run without a new restore point."},
    };
    return rows;
}

std::string_view preference_explanation(const PreferenceSwitch& row, bool on) {
    return on ? row.explanation_on : row.explanation_off;
}

StatusLine startup_status(const platform::Result& result) { return result_status(result); }

StatusLine restart_admin_status(const platform::Result& result) { return result_status(result); }

// ---------------------------------------------------------------- revert-all

Confirmation revert_everything_confirmation() {
    return {std::string(REVERT_ALL_TITLE),
            "This puts every Windows setting Quarvel can change back to its default, including ones you changed "
            "yourself. It takes a few minutes."};
}

std::string revert_progress_text(std::size_t done, std::size_t total) {
    return "Reverting " + std::to_string(done) + " of " + std::to_string(total) + "...";
}

StatusLine revert_summary(const std::vector<tweaks::RevertEntry>& entries) {
    const auto failed = static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const tweaks::RevertEntry& entry) { return !entry.ok; }));
    std::string text = "Reverted " + std::to_string(entries.size() - failed) + " of " +
                       std::to_string(entries.size()) + " changes";
    if (failed == 0) return {text + ".", std::string(COLOR_SUCCESS)};
    return {text + "; " + std::to_string(failed) + " could not be reverted.", std::string(COLOR_DANGER)};
}

std::vector<RevertReportLine> revert_report(const std::vector<tweaks::RevertEntry>& entries) {
    std::vector<RevertReportLine> lines;
    for (const tweaks::RevertEntry& entry : tweaks::failures_first(entries)) {
        lines.push_back({entry.key + ": " + entry.message, entry.ok});
    }
    return lines;
}

StatusLine revert_by_worker_status(std::size_t still_recorded) {
    if (still_recorded == 0) {
        return {"Reverted with administrator rights; no change is recorded as applied any more.",
                std::string(COLOR_SUCCESS)};
    }
    return {"Reverted with administrator rights; " + std::to_string(still_recorded) +
                (still_recorded == 1 ? " change is" : " changes are") + " still recorded as applied.",
            std::string(COLOR_DANGER)};
}

// ---------------------------------------------------------------- uninstall

Confirmation uninstall_confirmation() {
    return {std::string(UNINSTALL_TITLE),
            "This removes Quarvel and everything it saved on this PC. Applied tweaks are left untouched. This can't be "
            "undone."};
}

Confirmation restore_startup_apps_question(const std::vector<apps::StartupProgram>& switched_off) {
    std::string names;
    for (const apps::StartupProgram& entry : switched_off) {
        if (!names.empty()) names += ", ";
        names += entry.name;
    }
    const bool one = switched_off.size() == 1;
    return {"Restore startup apps",
            std::string(one ? "A startup app you switched off is" : "Startup apps you switched off are") +
                " kept in Quarvel's backup (" + names + "), which the removal deletes. Confirm turns " +
                (one ? "it" : "them") + " back on first; Cancel leaves " + (one ? "it" : "them") + " off for good."};
}

StatusLine uninstall_status(const platform::Result& result) {
    if (!result.ok) return {result.message, std::string(COLOR_DANGER)};
    return {result.message + " Quarvel will now close.", std::string(COLOR_SUCCESS)};
}

}  // namespace quarvel::pages
