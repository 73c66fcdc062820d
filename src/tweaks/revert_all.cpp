#include "tweaks/revert_all.h"

#include <algorithm>

#include "firmware/firmware_actions.h"
#include "graphics/graphics_actions.h"
#include "network/network_toggles.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/record_keys.h"
#include "tweaks/recorded_actions.h"

namespace quarvel::tweaks {

std::vector<RevertStep> general_tweak_reverts() {
    std::vector<RevertStep> steps;
    for (const auto& tweak : GENERAL_TWEAKS) steps.push_back({tweak_record_key(tweak.key), tweak.revert});
    return steps;
}

std::vector<RevertStep> boost_pair_reverts(const std::vector<TweakPair>& pairs,
                                           const std::vector<TweakModule>& modules) {
    std::vector<RevertStep> steps;
    for (const auto& pair : pairs) {
        auto module = std::find_if(modules.begin(), modules.end(),
                                   [&](const TweakModule& m) { return m.title == pair.revert_title; });
        if (module == modules.end()) {
            steps.push_back({boost_record_key(pair.row_title), [title = pair.revert_title] {
                                 return platform::Result{false, "Revert module '" + title + "' not found."};
                             }});
        } else {
            steps.push_back({boost_record_key(pair.row_title), [&module = *module] { return module.run(); }});
        }
    }
    return steps;
}

std::vector<RevertStep> background_apps_revert() {
    return {{std::string(BACKGROUND_APPS_RECORD_KEY), background_apps_toggle().revert}};
}

std::vector<RevertStep> network_toggle_reverts() {
    std::vector<RevertStep> steps;
    for (const auto& toggle : network::NETWORK_TOGGLES) {
        steps.push_back({net_record_key(toggle.key), [&toggle] { return toggle.set_enabled(false); }});
    }
    return steps;
}

std::vector<RevertStep> revert_all_steps() {
    // A subsystem that records changes adds its group here, in its place in the run.
    const std::vector<std::function<std::vector<RevertStep>()>> groups{
        general_tweak_reverts,
        [] { return boost_pair_reverts(); },
        background_apps_revert,
        network_toggle_reverts,
        [] { return std::vector<RevertStep>{{std::string(NX_DEP_RECORD_KEY), firmware::nx_dep_toggle().revert}}; },
        graphics::gpu_reverts,
    };
    std::vector<RevertStep> steps;
    for (const auto& group : groups) {
        auto more = group();
        steps.insert(steps.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return steps;
}

std::vector<RevertEntry> run_revert_steps(const std::vector<RevertStep>& steps) {
    std::vector<RevertEntry> entries;
    for (const auto& step : steps) {
        const auto result = run_recorded(TweakAction::revert, step.key, step.key, step.revert, {});
        entries.push_back({step.key, result.ok, result.message});
    }
    return entries;
}

std::vector<RevertEntry> revert_all_quarvel_changes() { return run_revert_steps(revert_all_steps()); }

}  // namespace quarvel::tweaks
