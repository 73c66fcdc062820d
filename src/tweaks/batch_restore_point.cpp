/*
 * Makes a restore point ahead of a batch and turns the outcome into a status, a message and a log
 * line. A caller checks the preference first, then calls restore_point_before_batch and asks
 * go_on() of what it returns. When that is false, the same point supplies the reason shown in the
 * question.
 */
#include "tweaks/batch_restore_point.h"

#include <exception>

#include "diagnostics/restore_points.h"
#include "store/app_settings.h"

namespace quarvel::tweaks {

std::string batch_restore_description(std::string_view batch) { return "Quarvel: before " + std::string(batch); }

bool batch_restore_point_wanted(const store::Preferences& prefs) {
    return prefs.get(store::RESTORE_POINT_BEFORE_BATCH);
}

bool batch_restore_point_wanted() { return batch_restore_point_wanted(store::Preferences(store::load_prefs())); }

BatchRestorePoint restore_point_before_batch(std::string_view batch, const LogAction& log) {
    const diagnostics::CreateResult made = [&] {
        try {
            return diagnostics::create_restore_point(batch_restore_description(batch));
        } catch (const std::exception& error) {
            // A throw becomes an ordinary failed result, so it still reaches the log and the
            // caller's go_on() check.
            return diagnostics::CreateResult{{false, error.what()}, diagnostics::CreateStatus::failed};
        }
    }();
    // The status starts as failed, so a value the switch does not name holds the batch back.
    BatchRestorePoint point{.message = made.message};
    switch (made.status) {
        case diagnostics::CreateStatus::created: point.status = BatchRestoreStatus::created; break;
        case diagnostics::CreateStatus::too_soon: point.status = BatchRestoreStatus::too_soon; break;
        case diagnostics::CreateStatus::failed: point.status = BatchRestoreStatus::failed; break;
    }
    if (log) {
        std::string line = std::string(BATCH_RESTORE_LOG_LABEL) + ": " + point.message;
        if (point.status == BatchRestoreStatus::too_soon) line += " " + std::string(BATCH_GOES_ON_WITHOUT_POINT);
        // The flag is true for a new point only: too_soon logs false although go_on() is true.
        log(line, point.status == BatchRestoreStatus::created);
    }
    return point;
}

// The wording fits a failed point only, since too_soon needs no answer.
BatchRestoreQuestion batch_restore_failed_question(std::string_view batch, const BatchRestorePoint& point) {
    return {"No restore point",
            "Quarvel could not create a restore point before \"" + std::string(batch) + "\": " + point.message +
                "\n\nMake the changes without one?"};
}

std::string batch_declined_log(std::string_view batch) {
    return std::string(batch) + ": not started without a restore point.";
}

}  // namespace quarvel::tweaks
