#pragma once

// The System Restore page without its widgets: its texts, the texts of a point's
// row, the questions asked before Restore, Delete and Delete All, and the status
// line an action leaves. The actions themselves (run and log) are the restore
// points' own (diagnostics/restore_actions.h).

#include <string>
#include <string_view>

#include "diagnostics/restore_points.h"
#include "pages/general_tweaks_model.h"
#include "pages/toggle_look.h"

namespace quarvel::pages {

using diagnostics::RestorePoint;

inline constexpr std::string_view SYSTEM_RESTORE_PAGE = "system_restore";

inline constexpr std::string_view RESTORE_OFF_WINDOWS = "System Restore is only available on Windows.";
inline constexpr std::string_view CREATE_POINT_TITLE = "Create Restore Point";
inline constexpr std::string_view CREATE_POINT_INTRO =
    "Create a new restore point before applying tweaks. This allows you to easily revert changes if needed.";
inline constexpr std::string_view CREATE_POINT_BUTTON = "Create Restore Point";
inline constexpr std::string_view CREATING_POINT = "Creating...";
inline constexpr std::string_view POINT_LIST_TITLE = "Existing Restore Points";
inline constexpr std::string_view REFRESH_POINTS = "Refresh";
inline constexpr std::string_view DELETE_ALL_POINTS = "Delete All";
inline constexpr std::string_view LOADING_POINTS = "Loading restore points...";
inline constexpr std::string_view NO_POINTS = "No restore points found.";
inline constexpr std::string_view RESTORE_BUTTON = "Restore";
inline constexpr std::string_view DELETE_BUTTON = "Delete";

struct RestoreRowTexts {
    std::string title;    // the description
    std::string created;  // "Created: January 31, 2025 at 02:05 PM"

    friend bool operator==(const RestoreRowTexts&, const RestoreRowTexts&) = default;
};
RestoreRowTexts restore_row_texts(const RestorePoint& point);

// Only a point Windows numbered can be restored to.
bool can_restore(const RestorePoint& point);

// The entry's text as it goes to create_restore_point: trimmed.
std::string typed_description(std::string_view entry);

Confirmation restore_confirmation(const RestorePoint& point);
Confirmation delete_confirmation(const RestorePoint& point);
Confirmation delete_all_confirmation();

// An action's message in the success or danger colour.
StatusLine restore_action_status(const platform::Result& result);

}  // namespace quarvel::pages
