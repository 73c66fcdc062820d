#pragma once

// What a side of a reversible change touches, as lines a person reads: the command
// line's what-if listing and each card's "What changes" show these. Plain ASCII, so
// any console shows them as they are.

#include <string>
#include <vector>

#include "tweaks/recorded_actions.h"
#include "tweaks/tweak_footprint.h"

namespace quarvel::tweaks {

// One line per registry value, service and command line that `side` changes or
// runs, in that order: "HKCU\Control Panel\Mouse\MouseSpeed = "0" (REG_SZ)",
// "service WSearch: start type disabled", "runs: powercfg /setactive SCHEME_CURRENT".
std::vector<std::string> footprint_lines(const TweakFootprint& touches, TweakAction side);

}  // namespace quarvel::tweaks
