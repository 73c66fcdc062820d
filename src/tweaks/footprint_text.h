#pragma once

// What a side of a reversible change touches, as lines a person reads: the command
// line's what-if listing and each card's "What changes" show these. Plain ASCII, so
// any console shows them as they are.

#include <string>
#include <vector>

#include "tweaks/change_journal.h"
#include "tweaks/recorded_actions.h"
#include "tweaks/tweak_footprint.h"

namespace quarvel::tweaks {

// One line per registry value, service and command line that `side` changes or
// runs, in that order: "HKCU\Control Panel\Mouse\MouseSpeed = "0" (REG_SZ)",
// "service WSearch: start type disabled", "runs: powercfg /setactive SCHEME_CURRENT".
std::vector<std::string> footprint_lines(const TweakFootprint& touches, TweakAction side);

// The same lines for what a revert puts back from the change journal: the values
// with the types they had ("... = 5 (REG_QWORD)"), the start types and the tool's
// command lines.
std::vector<std::string> journal_restore_lines(const JournalRestore& restore);

// What a revert of the change recorded under `record_key` will write: what the
// journal kept of the user's own where it holds an entry the revert can use
// (`puts_back_kept`), else the change's own revert.
struct RevertLines {
    bool puts_back_kept = false;
    std::vector<std::string> lines;
};
RevertLines planned_revert_lines(const std::string& record_key, const TweakFootprint& touches);

}  // namespace quarvel::tweaks
