#pragma once

// The restore-point actions as the user starts them, from a page or elsewhere: run
// the action and add "<what>: <message>" to the activity log with its success flag.
// The log entry is written here, on the worker, so an action that ends after its
// page has gone is still logged.
//
// Any thread; each blocks on its console tool.

#include <string_view>

#include "diagnostics/restore_points.h"
#include "tweaks/recorded_actions.h"

namespace quarvel::diagnostics {

using tweaks::LogAction;

inline constexpr std::string_view NO_SEQUENCE_NUMBER = "Windows gave no sequence number for this restore point.";

// "Create restore point: <message>".
CreateResult run_create_restore_point(std::string_view description, const LogAction& log);
// "Restore to '<description>': <message>".
Result run_restore_to_point(const RestorePoint& point, const LogAction& log);
// "Delete '<description>': <message>".
Result run_delete_restore_point(const RestorePoint& point, const LogAction& log);
// "Delete all restore points: <message>".
Result run_delete_all_restore_points(const LogAction& log);

}  // namespace quarvel::diagnostics
