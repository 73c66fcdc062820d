#pragma once

// What a user action on a reversible change does, wherever it is started from (a
// page, a batch, revert-all, a worker process): run one side of the change, add
// "<label>: <message>" to the activity log with its success flag, and on success
// add (apply) or remove (revert) the change's key in the applied-state record.
// A failure leaves the record as it was. An apply first keeps what the change's
// footprint will write over in the change journal; a revert puts that back when
// the journal has it, and otherwise runs the change's own revert.
//
// Every function here may run on any thread and blocks for as long as the change
// takes (a service or power-plan change starts console tools): keep it off the UI
// thread. An exception thrown by a change becomes (false, its text): nothing here
// raises.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/tweak_modules.h"

namespace quarvel::tweaks {

using platform::Result;

enum class TweakAction { apply, revert };

// Adds one entry to the activity log. Called from worker threads: the callee guards
// its own log. An empty function logs nothing.
using LogAction = std::function<void(const std::string& message, bool ok)>;

// The work's result; an exception it throws becomes (false, its text).
Result guarded(const std::function<Result()>& work);

// One reversible change as a row or a card runs it: the two sides, the label each
// side is logged under, the key it is recorded under and what it touches.
struct RecordedToggle {
    std::string record_key;
    std::function<Result()> apply;
    std::string apply_label;
    std::function<Result()> revert;
    std::string revert_label;
    TweakFootprint touches{};
};

// The road itself: runs `work` guarded, through the journal of `touches`, logs
// "<label>: <message>" and records the outcome under `record_key`.
Result run_recorded(TweakAction action, const std::string& record_key, std::string_view label,
                    const std::function<Result()>& work, const LogAction& log, const TweakFootprint& touches = {});

Result run_toggle(const RecordedToggle& toggle, TweakAction action, const LogAction& log);

// ---- the general tweaks: logged under the title, recorded as "tweak:<key>"
RecordedToggle tweak_toggle(const GeneralTweak& tweak);
Result run_tweak_action(const GeneralTweak& tweak, TweakAction action, const LogAction& log);
// The tweaks one after another, in the order given, whatever the earlier ones gave;
// the keys of those that succeeded.
std::vector<std::string> run_tweak_batch(const std::vector<const GeneralTweak*>& tweaks, TweakAction action,
                                         const LogAction& log);

// ---- Game Boost: a pair runs its apply or revert module, logged under that
// module's title and recorded as "boost:<row title>"; background-app priority is
// logged as "Background app priority" and recorded as "boost:background_apps".
RecordedToggle boost_pair_toggle(const TweakPair& pair, const TweakModule& apply_module,
                                 const TweakModule& revert_module);
RecordedToggle background_apps_toggle();

// Whether a change is recorded as applied.
bool is_recorded(const RecordedToggle& toggle);

}  // namespace quarvel::tweaks
