#pragma once

#include "platform/platform.h"
#include "tweaks/tweak_engine.h"

namespace quarvel::tweaks {

// Wraps an engine so that on any system other than Windows its check reads false and
// its actions answer (false, "Windows only.") without touching anything.
inline TweakEngine windows_only(TweakEngine engine) {
    return {
        .is_applied = [check = std::move(engine.is_applied)] { return platform::is_windows() && check(); },
        .apply = [apply = std::move(engine.apply)] {
            return platform::is_windows() ? apply() : Result{false, platform::WINDOWS_ONLY};
        },
        .revert = [revert = std::move(engine.revert)] {
            return platform::is_windows() ? revert() : Result{false, platform::WINDOWS_ONLY};
        },
        .slow = engine.slow,
        .touches = std::move(engine.touches),
    };
}

}  // namespace quarvel::tweaks
