#pragma once

// The GPU power mode: the vendor's driver values on the card's own adapter key that
// keep it from clocking down. Callers record it under tweaks::gpu_power_mode_record_key.

#include <string>

#include "tweaks/tweak_engine.h"

namespace quarvel::graphics {

// "NVIDIA" gives the NVIDIA engines; any other vendor word the AMD ones. The engines
// hold no state: every call detects the card and finds its adapter key afresh, so
// even the check starts a console tool (the engine is slow).
tweaks::TweakEngine gpu_power_mode_tweak(const std::string& vendor);

}  // namespace quarvel::graphics
