#include "diagnostics/restore_actions.h"

#include <string>

namespace quarvel::diagnostics {

namespace {

template <class Outcome>
Outcome logged(const std::string& what, Outcome outcome, const LogAction& log) {
    if (log) log(what + ": " + outcome.message, outcome.ok);
    return outcome;
}

}  // namespace

CreateResult run_create_restore_point(std::string_view description, const LogAction& log) {
    return logged("Create restore point", create_restore_point(description), log);
}

Result run_restore_to_point(const RestorePoint& point, const LogAction& log) {
    const Result outcome =
        point.sequence ? restore_to_point(*point.sequence) : Result{false, std::string(NO_SEQUENCE_NUMBER)};
    return logged("Restore to '" + point.description + "'", outcome, log);
}

Result run_delete_restore_point(const RestorePoint& point, const LogAction& log) {
    return logged("Delete '" + point.description + "'", delete_restore_point(point.created_iso), log);
}

Result run_delete_all_restore_points(const LogAction& log) {
    return logged("Delete all restore points", delete_all_restore_points(), log);
}

}  // namespace quarvel::diagnostics
