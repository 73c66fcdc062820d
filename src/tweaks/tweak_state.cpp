#include "tweaks/tweak_state.h"

#include <algorithm>
#include <exception>

#include "platform/platform.h"
#include "store/app_settings.h"
#include "tweaks/record_keys.h"

namespace quarvel::tweaks {

std::optional<bool> KnownTweakStates::get(const std::string& key) const {
    std::lock_guard guard(lock_);
    if (auto found = states_.find(key); found != states_.end()) return found->second;
    return std::nullopt;
}

void KnownTweakStates::set(const std::string& key, bool applied) {
    std::lock_guard guard(lock_);
    states_[key] = applied;
}

bool safe_is_applied(const GeneralTweak& tweak) {
    if (!platform::is_windows()) return false;
    // A check has no place to report to: one that cannot read its value reads as
    // not applied, and the record decides.
    try {
        return tweak.is_applied();
    } catch (const std::exception&) {
        return false;
    }
}

bool tweak_active(const GeneralTweak& tweak, const KnownTweakStates& known) {
    const std::string key = tweak_record_key(tweak.key);
    if (tweak.slow) {
        if (auto answer = known.get(tweak.key)) return *answer;
        return store::is_marked_applied(key);
    }
    return safe_is_applied(tweak) || store::is_marked_applied(key);
}

bool safe_call_bool(const std::function<bool()>& check, std::string_view record_key) {
    try {
        if (check && check()) return true;
    } catch (const std::exception&) {
        // Unreadable: the record decides.
    }
    return !record_key.empty() && store::is_marked_applied(std::string(record_key));
}

int count_active_tweaks(const std::vector<GeneralTweak>& catalog, const KnownTweakStates& known) {
    return static_cast<int>(std::count_if(catalog.begin(), catalog.end(),
                                          [&](const GeneralTweak& tweak) { return tweak_active(tweak, known); }));
}

}  // namespace quarvel::tweaks
