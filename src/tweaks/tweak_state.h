#pragma once

// Whether a change is in force: the live check when it is cheap, the last known
// answer when it is slow, and the applied-state record wherever no answer could be
// had. So a change this program applied stays shown as applied until it is
// reverted through the program, even when its check can no longer read the value
// (a check that raises, an HKLM value without rights after a restart). A change
// recorded as applied whose check answers no was put back behind the program's
// back (by Windows, a driver or an update): it is shown as reset, for the user to
// apply again or revert; nothing applies it again by itself.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tweaks/general_tweaks.h"

namespace quarvel::tweaks {

enum class TweakState { inactive, active, reset_by_windows };

// From the live answer (none: not checked yet, or the check could not answer) and
// whether the record holds the change.
TweakState recorded_state(std::optional<bool> live, bool recorded);
// What a page shows for a reset change, and the button that applies it again.
inline constexpr std::string_view RESET_BY_WINDOWS = "Reset by Windows";
inline constexpr std::string_view REAPPLY = "Re-apply";

// The last known answer of each slow check. Written on the UI thread; the sidebar
// badge reads it from a worker thread, so every access is guarded.
class KnownTweakStates {
public:
    std::optional<bool> get(const std::string& key) const;
    void set(const std::string& key, bool applied);

private:
    mutable std::mutex lock_;
    std::map<std::string, bool> states_;
};

// The live check's answer: none off Windows and when the check raises.
std::optional<bool> live_answer(const std::function<bool()>& check);
// The live check: false wherever live_answer has none.
bool safe_is_applied(const GeneralTweak& tweak);

// Any thread. A slow check is never run here: its known answer stands, else the
// record. Any other check runs live, falling back to the record.
TweakState tweak_state(const GeneralTweak& tweak, const KnownTweakStates& known);
// In force: tweak_state is active.
bool tweak_active(const GeneralTweak& tweak, const KnownTweakStates& known);

// Any thread: the state of a single change that a page checks live (the DEP boot
// policy, the GPU power mode) and records under `record_key` (none: never reset).
TweakState checked_state(const std::function<bool()>& check, std::string_view record_key);
// Whether it counts as applied at all, reset or not: the check says so, or the
// record holds it.
bool safe_call_bool(const std::function<bool()>& check, std::string_view record_key);

// Any thread: how many tweaks of the catalog are in the state.
int count_tweaks_in(const std::vector<GeneralTweak>& catalog, const KnownTweakStates& known, TweakState state);
int count_active_tweaks(const std::vector<GeneralTweak>& catalog, const KnownTweakStates& known);

}  // namespace quarvel::tweaks
