#pragma once

// A restore point before a batch of changes (Apply All on a page, a profile import
// from the command line), named after the batch, made when the user keeps the
// preference "Create a restore point before batch changes" on.
//
// Windows refuses a second point inside its creation frequency (one per 24 hours
// unless changed): that is no reason to hold the batch back, so it goes on and the
// log says why there is no new point. Any other failure is for the caller to put to
// the user before anything changes: a page asks, the command line stops.
//
// Any thread; restore_point_before_batch blocks on Checkpoint-Computer for as long
// as Windows takes (seconds, up to the create time-out).

#include <string>
#include <string_view>

#include "store/preferences.h"
#include "tweaks/recorded_actions.h"

namespace quarvel::tweaks {

enum class BatchRestoreStatus { created, too_soon, failed };

struct BatchRestorePoint {
    BatchRestoreStatus status = BatchRestoreStatus::failed;
    std::string message;  // Windows' own words, or what we made

    // created and too_soon: the batch goes on at once; failed: ask first (or stop).
    bool go_on() const { return status != BatchRestoreStatus::failed; }
};

// What the log entries of this step begin with, as on the System Restore page.
inline constexpr std::string_view BATCH_RESTORE_LOG_LABEL = "Create restore point";
inline constexpr std::string_view BATCH_GOES_ON_WITHOUT_POINT = "The changes go on without a new one.";
inline constexpr std::string_view MAKING_RESTORE_POINT = "Creating a restore point...";

// "Quarvel: before <batch>", the name Windows lists the point under.
std::string batch_restore_description(std::string_view batch);

// Whether the user wants a point before a batch: the preference in `prefs`, or in
// settings.json as the command line reads it.
bool batch_restore_point_wanted(const store::Preferences& prefs);
bool batch_restore_point_wanted();

// Creates the point for `batch` and logs "Create restore point: <message>" (a
// too-soon refusal adds that the changes go on). Does not look at the preference:
// the caller asks batch_restore_point_wanted first.
BatchRestorePoint restore_point_before_batch(std::string_view batch, const LogAction& log);

// What a page asks when the point failed, and what it logs when the user says no.
struct BatchRestoreQuestion {
    std::string title;
    std::string message;
};
BatchRestoreQuestion batch_restore_failed_question(std::string_view batch, const BatchRestorePoint& point);
// "<batch>: not started without a restore point."
std::string batch_declined_log(std::string_view batch);

}  // namespace quarvel::tweaks
