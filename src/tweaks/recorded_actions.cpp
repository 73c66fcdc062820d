#include "tweaks/recorded_actions.h"

#include <exception>

#include "store/app_settings.h"
#include "tweaks/change_journal.h"
#include "tweaks/record_keys.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::tweaks {

namespace {
constexpr std::string_view BACKGROUND_APPS_LABEL = "Background app priority";
}  // namespace

Result guarded(const std::function<Result()>& work) {
    try {
        return work();
    } catch (const std::exception& error) {
        return {false, error.what()};
    } catch (...) {
        // Not a standard exception: there is no text to keep.
        return {false, "Unknown error."};
    }
}

namespace {

Result journaled_apply(const std::string& record_key, const std::function<Result()>& work,
                       const TweakFootprint& touches) {
    const bool made_entry = journal_before_apply(record_key, touches);
    const Result result = work();
    if (!result.ok) journal_after_failed_apply(record_key, touches, made_entry);
    return result;
}

Result journaled_revert(const std::string& record_key, std::string_view label, const std::function<Result()>& work,
                        const TweakFootprint& touches, const LogAction& log) {
    const JournalRevert journaled = revert_from_journal(record_key, touches);
    if (journaled.result) return *journaled.result;
    if (!journaled.own_revert_instead) return work();
    if (log && !journaled.unusable.empty()) log(std::string(label) + ": " + journaled.unusable, true);
    const Result result = work();
    if (result.ok) drop_journal_entry(record_key);
    return result;
}

}  // namespace

Result run_recorded(TweakAction action, const std::string& record_key, std::string_view label,
                    const std::function<Result()>& work, const LogAction& log, const TweakFootprint& touches) {
    const Result result = guarded([&] {
        return action == TweakAction::apply ? journaled_apply(record_key, work, touches)
                                            : journaled_revert(record_key, label, work, touches, log);
    });
    if (log) log(std::string(label) + ": " + result.message, result.ok);
    if (result.ok) {
        if (action == TweakAction::apply) {
            store::mark_applied(record_key);
        } else {
            store::mark_reverted(record_key);
        }
    }
    return result;
}

Result run_toggle(const RecordedToggle& toggle, TweakAction action, const LogAction& log) {
    const bool apply = action == TweakAction::apply;
    return run_recorded(action, toggle.record_key, apply ? toggle.apply_label : toggle.revert_label,
                        apply ? toggle.apply : toggle.revert, log, toggle.touches);
}

RecordedToggle tweak_toggle(const GeneralTweak& tweak) {
    return {.record_key = tweak_record_key(tweak.key),
            .apply = tweak.apply,
            .apply_label = tweak.title,
            .revert = tweak.revert,
            .revert_label = tweak.title,
            .touches = tweak.touches};
}

Result run_tweak_action(const GeneralTweak& tweak, TweakAction action, const LogAction& log) {
    return run_toggle(tweak_toggle(tweak), action, log);
}

std::vector<std::string> run_tweak_batch(const std::vector<const GeneralTweak*>& tweaks, TweakAction action,
                                         const LogAction& log) {
    std::vector<std::string> succeeded;
    for (const GeneralTweak* tweak : tweaks) {
        if (run_tweak_action(*tweak, action, log).ok) succeeded.push_back(tweak->key);
    }
    return succeeded;
}

RecordedToggle boost_pair_toggle(const TweakPair& pair, const TweakModule& apply_module,
                                 const TweakModule& revert_module) {
    return {.record_key = boost_record_key(pair.row_title),
            .apply = [&apply_module] { return apply_module.run(); },
            .apply_label = apply_module.title,
            .revert = [&revert_module] { return revert_module.run(); },
            .revert_label = revert_module.title,
            .touches = pair.touches};
}

RecordedToggle background_apps_toggle() {
    return {.record_key = std::string(BACKGROUND_APPS_RECORD_KEY),
            .apply = [] { return set_background_apps_priority(true); },
            .apply_label = std::string(BACKGROUND_APPS_LABEL),
            .revert = [] { return set_background_apps_priority(false); },
            .revert_label = std::string(BACKGROUND_APPS_LABEL),
            .touches = background_apps_footprint()};
}

bool is_recorded(const RecordedToggle& toggle) { return store::is_marked_applied(toggle.record_key); }

}  // namespace quarvel::tweaks
