#pragma once

// The update checks and the banner. A quiet check runs 2500 ms after the
// dashboard opens and then every UPDATE_CHECK_HOURS; the sidebar's "Check for
// updates" runs one on demand and shows its outcome on the button. A release
// found shows a banner along the dashboard's top with its action (update,
// download or open the download page) and a dismiss button; a dismissed release
// stays quiet until a manual check finds it again. Installers left behind by
// earlier updates are removed as the dashboard opens.

#include <functional>
#include <optional>

#include "shell/page_registry.h"
#include "updates/update_check.h"

namespace quarvel::shell {
class PageHost;
}

namespace quarvel::pages {

inline constexpr std::chrono::milliseconds FIRST_UPDATE_CHECK{2500};
inline constexpr std::chrono::milliseconds SIDEBAR_OUTCOME_SHOWN{4000};
inline constexpr std::chrono::milliseconds QUIT_AFTER_HANDOFF{700};

using CheckDone = std::function<void(updates::CheckOutcome, const std::optional<updates::UpdateRecord>&)>;

// One check; `done` runs on the UI thread when it ends. A quiet check schedules the next.
void check_for_updates(shell::PageHost& host, bool manual, CheckDone done = {});
// Shows (or replaces) the banner of `record`, unless a download is under way.
void show_update_banner(shell::PageHost& host, const updates::UpdateRecord& record);
// The sidebar button's action.
void check_updates_from_sidebar(shell::PageHost& host);

// The quiet checks, the sidebar's check and the clean-up of old installers.
void add_update_checks(shell::DashboardParts& parts);

}  // namespace quarvel::pages
