#pragma once

// The Settings page without its widgets: its texts, the preference switches it
// shows (a table), the questions it asks, and the lines it shows for the startup
// switch, the removal, Restart as Admin and revert-all's run and report. What the
// actions do is the logic's own (store/app_integration.h, tweaks/revert_all.h).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "apps/startup_programs.h"
#include "pages/general_tweaks_model.h"
#include "pages/toggle_look.h"
#include "platform/result.h"
#include "store/preferences.h"
#include "tweaks/revert_all.h"

namespace quarvel::pages {

inline constexpr std::string_view SETTINGS_PAGE = "settings";

inline constexpr std::string_view STARTUP_SECTION = "\xF0\x9F\x9A\x80  Startup";
inline constexpr std::string_view STARTUP_TITLE = "Launch Quarvel when Windows starts";
inline constexpr std::string_view STARTUP_OFF_WINDOWS = "Windows only";

inline constexpr std::string_view PREFERENCES_SECTION = "\xF0\x9F\x92\xBE  Preferences";

inline constexpr std::string_view ADMIN_SECTION = "\xF0\x9F\x9B\xA1\xEF\xB8\x8F  Administrator";
inline constexpr std::string_view RESTART_ADMIN_TITLE = "Restart as Admin";
inline constexpr std::string_view RESTART_ADMIN_TEXT =
    "Most tweaks change machine-wide settings, which needs administrator rights. Quarvel starts again with them "
    "after Windows asks you.";
inline constexpr std::string_view RUNNING_AS_ADMIN = "Quarvel is running as administrator.";

inline constexpr std::string_view DANGER_ZONE = "DANGER ZONE";

inline constexpr std::string_view REVERT_ALL_TITLE = "Revert everything";
inline constexpr std::string_view REVERT_ALL_TEXT =
    "Puts every change Quarvel knows how to make back to its Windows default, whether you applied it or not. "
    "This takes a few minutes.";
inline constexpr std::string_view REVERT_ALL_BUTTON = "Revert All";

inline constexpr std::string_view UNINSTALL_TITLE = "Uninstall Quarvel";
inline constexpr std::string_view UNINSTALL_TEXT =
    "Removes the startup entry, the administrator flag and your saved settings, then deletes Quarvel itself. Tweaks "
    "you've applied to Windows stay as they are \xE2\x80\x94 revert those first if you want a clean slate.";
inline constexpr std::string_view UNINSTALL_BUTTON = "Uninstall";
inline constexpr std::string_view UNINSTALLING = "Uninstalling...";

// One switch of the Preferences section: a preference shown with the line that
// explains it in its present position.
struct PreferenceSwitch {
    std::string_view name;  // the switch's object name
    std::string_view title;
    store::Pref<bool> pref;
    std::string_view explanation_on;
    std::string_view explanation_off;
};
const std::vector<PreferenceSwitch>& preference_switches();
std::string_view preference_explanation(const PreferenceSwitch& row, bool on);

// The startup switch's line after set_launch_at_startup: its message, in the
// success or danger colour.
StatusLine startup_status(const platform::Result& result);

// ---- Restart as Admin
StatusLine restart_admin_status(const platform::Result& result);

// ---- revert-all
Confirmation revert_everything_confirmation();
// "Reverting n of 53..."
std::string revert_progress_text(std::size_t done, std::size_t total);
// "Reverted 50 of 53 changes; 3 could not be reverted.", in the danger colour when any failed.
StatusLine revert_summary(const std::vector<tweaks::RevertEntry>& entries);
// One line per change, those that failed first, each group in run order.
struct RevertReportLine {
    std::string text;  // "<key>: <message>"
    bool ok = false;

    friend bool operator==(const RevertReportLine&, const RevertReportLine&) = default;
};
std::vector<RevertReportLine> revert_report(const std::vector<tweaks::RevertEntry>& entries);
// When the elevated worker did the reverts, only the record tells what is left.
StatusLine revert_by_worker_status(std::size_t still_recorded);

// ---- uninstall
Confirmation uninstall_confirmation();
// Asked when startup apps switched off here sit in the program's backup key,
// which the removal deletes: Confirm turns them back on first.
Confirmation restore_startup_apps_question(const std::vector<apps::StartupProgram>& switched_off);
// The removal's message, on success followed by " Quarvel will now close."
StatusLine uninstall_status(const platform::Result& result);

}  // namespace quarvel::pages
