#pragma once

// Revert-all: every change the program knows how to make put back to its Windows
// default in one run, whatever the applied-state record says, clearing the record
// key of each change whose revert succeeded. A failed revert never stops the run
// and leaves its key recorded. Blocking, and slow (services, power plans): never
// on the UI thread.

#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "tweaks/tweak_modules.h"

namespace quarvel::tweaks {

// One change to revert: its applied-state key and its revert.
struct RevertStep {
    std::string key;
    std::function<platform::Result()> revert;
};

// What one step gave.
struct RevertEntry {
    std::string key;
    bool ok = false;
    std::string message;

    friend bool operator==(const RevertEntry&, const RevertEntry&) = default;
};

// Each general tweak in catalog order ("tweak:<key>").
std::vector<RevertStep> general_tweak_reverts();
// Each pair in table order: the module of `modules` titled as the pair's revert
// ("boost:<row title>"); a pair whose revert module is missing fails with
// "Revert module '<title>' not found." and runs nothing.
std::vector<RevertStep> boost_pair_reverts(const std::vector<TweakPair>& pairs = TWEAK_PAIRS,
                                           const std::vector<TweakModule>& modules = GAME_BOOST_MODULES);
// Background apps back to normal priority ("boost:background_apps").
std::vector<RevertStep> background_apps_revert();
// Each network toggle in table order, switched off ("net:<key>").
std::vector<RevertStep> network_toggle_reverts();

// Every step of revert-all, in the order they run: the groups above, in the order
// of the subsystems that make the changes.
std::vector<RevertStep> revert_all_steps();

// Runs the steps one after another, each guarded (an exception becomes (false, its
// text)); a success clears its key.
std::vector<RevertEntry> run_revert_steps(const std::vector<RevertStep>& steps);

std::vector<RevertEntry> revert_all_quarvel_changes();

}  // namespace quarvel::tweaks
