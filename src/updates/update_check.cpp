/*
 * Turns one reading of the update site into a decision about the update banner. The blocking
 * network and disk reads all happen in read_update_site; the decision works from that reading and
 * from what the caller remembered, so it can be repeated without asking the site again. A new
 * baseline is handed back in the decision, and the caller has to store it for the next check.
 */
#include "updates/update_check.h"

namespace quarvel::updates {

SiteReading read_update_site() {
    SiteReading reading;
    reading.record = fetch_update_info();
    if (reading.record && !reading.record->url.empty()) reading.installer_size = installer_size(reading.record->url);
    reading.exe_stamp = current_exe_stamp();
    return reading;
}

bool installer_changed(std::optional<std::uint64_t> size, const std::string& exe_stamp,
                       const InstallerBaseline& recorded, std::optional<InstallerBaseline>& remember_baseline) {
    if (!size || *size == 0) return false;
    if (recorded.installer_size == 0 || recorded.exe_stamp != exe_stamp) {
        // This copy was just installed or updated: the site's installer is the one it came from.
        remember_baseline = InstallerBaseline{static_cast<std::int64_t>(*size), exe_stamp};
        return false;
    }
    return static_cast<std::uint64_t>(recorded.installer_size) != *size;
}

CheckDecision decide_update_check(const SiteReading& reading, bool manual, const std::string& dismissed,
                                  const InstallerBaseline& recorded) {
    CheckDecision decision;
    if (!reading.record) return decision;
    UpdateRecord record = *reading.record;
    const bool explicit_update = is_update_available(record);
    // Asked even when the build already decides, because this call also fills in a missing
    // baseline.
    const bool new_file = installer_changed(reading.installer_size, reading.exe_stamp, recorded,
                                            decision.remember_baseline);
    if (!explicit_update && !new_file) {
        decision.outcome = CheckOutcome::Current;
        decision.record = std::move(record);
        return decision;
    }
    if (!explicit_update) {
        record.size = reading.installer_size;
        // Without a build, update_key falls through to the size, so dismissing size-5000000 does
        // not hide a later file of 6000000 bytes.
        record.build.reset();
        if (record.notes.empty()) record.notes = SIZE_ONLY_NOTES;
    }
    decision.outcome = CheckOutcome::Available;
    decision.show_banner = manual || update_key(record) != dismissed;
    decision.record = std::move(record);
    return decision;
}

}  // namespace quarvel::updates
