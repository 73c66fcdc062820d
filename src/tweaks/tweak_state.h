#pragma once

// Whether a general tweak counts as applied: the live check when it is cheap, the
// last known answer when it is slow, and the applied-state record wherever the
// live answer is missing or no. So a tweak this program applied stays shown as
// applied until it is reverted through the program, even when its check can no
// longer read the value (an HKLM value without rights, after a restart).

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tweaks/general_tweaks.h"

namespace quarvel::tweaks {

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

// The live check: false off Windows and when the check fails or raises.
bool safe_is_applied(const GeneralTweak& tweak);

// Any thread. A slow check is never run here: its known answer stands, else the
// record. Any other check runs live, falling back to the record.
bool tweak_active(const GeneralTweak& tweak, const KnownTweakStates& known);

// Any thread: the rule of a single change that a page checks live (the DEP boot
// policy, the GPU power mode). True when the check says so; otherwise (no, or the
// check failed) whether the record holds `record_key`; false without a key.
bool safe_call_bool(const std::function<bool()>& check, std::string_view record_key);

// Any thread: how many tweaks of the catalog count as applied.
int count_active_tweaks(const std::vector<GeneralTweak>& catalog, const KnownTweakStates& known);

}  // namespace quarvel::tweaks
