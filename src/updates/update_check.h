#pragma once

// One update check as a decision: what the site says (read off the UI thread),
// and, from that and the remembered installer baseline and dismissal, whether an
// update is there, whether its banner shows and what to remember. A release is
// new when its build is higher than this program's, or when the installer on the
// site changed size since this copy was installed (a new file under the same build).

#include <cstdint>
#include <optional>
#include <string>

#include "updates/update_info.h"

namespace quarvel::updates {

enum class CheckOutcome { Available, Current, Error };

inline constexpr std::string_view SIZE_ONLY_NOTES = "A new version is ready to install.";

// What one check read from the site and from this PC.
struct SiteReading {
    std::optional<UpdateRecord> record;
    std::optional<std::uint64_t> installer_size;
    std::string exe_stamp;
};

// Blocking: the site's record, its installer's size when it names one, and the stamp.
SiteReading read_update_site();

// The installer size this copy was first checked against, and the copy's stamp then.
struct InstallerBaseline {
    std::int64_t installer_size = 0;  // 0: none recorded
    std::string exe_stamp;
    friend bool operator==(const InstallerBaseline&, const InstallerBaseline&) = default;
};

struct CheckDecision {
    CheckOutcome outcome = CheckOutcome::Error;
    std::optional<UpdateRecord> record;  // as the banner shows it
    bool show_banner = false;
    std::optional<InstallerBaseline> remember_baseline;  // to record now
};

// The installer counts as changed only against a baseline recorded for this very
// copy; otherwise the present size becomes the baseline (remember_baseline).
bool installer_changed(std::optional<std::uint64_t> size, const std::string& exe_stamp,
                       const InstallerBaseline& recorded, std::optional<InstallerBaseline>& remember_baseline);

// A manual check shows the banner even for a dismissed release.
CheckDecision decide_update_check(const SiteReading& reading, bool manual, const std::string& dismissed,
                                  const InstallerBaseline& recorded);

}  // namespace quarvel::updates
