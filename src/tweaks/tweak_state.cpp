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

TweakState recorded_state(std::optional<bool> live, bool recorded) {
    if (live == true) return TweakState::active;
    if (!recorded) return TweakState::inactive;
    return live ? TweakState::reset_by_windows : TweakState::active;
}

std::optional<bool> live_answer(const std::function<bool()>& check) {
    if (!check || !platform::is_windows()) return std::nullopt;
    // A check has no place to report to: one that raises gives no answer, and the
    // record decides.
    try {
        return check();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool safe_is_applied(const GeneralTweak& tweak) { return live_answer(tweak.is_applied).value_or(false); }

TweakState tweak_state(const GeneralTweak& tweak, const KnownTweakStates& known) {
    const bool recorded = store::is_marked_applied(tweak_record_key(tweak.key));
    return recorded_state(tweak.slow ? known.get(tweak.key) : live_answer(tweak.is_applied), recorded);
}

bool tweak_active(const GeneralTweak& tweak, const KnownTweakStates& known) {
    return tweak_state(tweak, known) == TweakState::active;
}

TweakState checked_state(const std::function<bool()>& check, std::string_view record_key) {
    const bool recorded = !record_key.empty() && store::is_marked_applied(std::string(record_key));
    return recorded_state(live_answer(check), recorded);
}

bool safe_call_bool(const std::function<bool()>& check, std::string_view record_key) {
    return checked_state(check, record_key) != TweakState::inactive;
}

int count_tweaks_in(const std::vector<GeneralTweak>& catalog, const KnownTweakStates& known, TweakState state) {
    return static_cast<int>(std::count_if(catalog.begin(), catalog.end(), [&](const GeneralTweak& tweak) {
        return tweak_state(tweak, known) == state;
    }));
}

int count_active_tweaks(const std::vector<GeneralTweak>& catalog, const KnownTweakStates& known) {
    return count_tweaks_in(catalog, known, TweakState::active);
}

}  // namespace quarvel::tweaks
