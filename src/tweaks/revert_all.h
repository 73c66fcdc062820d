#pragma once

// Revert-all: every change the program knows how to make put back in one run,
// whatever the applied-state record says, clearing the record key of each change
// whose revert succeeded. A change with a journal entry goes back to what the
// machine had before it (change_journal.h); any other to its Windows default. A
// failed revert never stops the run and leaves its key recorded. Blocking, and slow
// (services, power plans, the NVIDIA worker): never on the UI thread. A caller may
// end a run early between two steps (the window closing): each step that ran is
// recorded as it ended and the rest stay as they were, so nothing is half done.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "tweaks/tweak_footprint.h"
#include "tweaks/tweak_modules.h"

namespace quarvel::tweaks {

// One change to revert: its applied-state key, its revert, and what it touches
// (its journal entry is what the revert restores when there is one).
struct RevertStep {
    std::string key;
    std::function<platform::Result()> revert;
    TweakFootprint touches{};
};

// What one step gave.
struct RevertEntry {
    std::string key;
    bool ok = false;
    std::string message;

    friend bool operator==(const RevertEntry&, const RevertEntry&) = default;
};

// How far a run is: `done` of `total` steps finished (1 after the first). Called on
// the thread that runs the reverts, or the one waiting for the worker.
using RevertProgress = std::function<void(std::size_t done, std::size_t total)>;
// Asked before each step, on the thread that runs the reverts or the one waiting
// for the worker: true runs no further step.
using RevertStop = std::function<bool()>;

// Each general tweak in catalog order ("tweak:<key>").
std::vector<RevertStep> general_tweak_reverts();
// Each network toggle in table order, switched off ("net:<key>").
std::vector<RevertStep> network_toggle_reverts();
// Each pair in table order: the module of `modules` titled as the pair's revert
// ("boost:<row title>"); a pair whose revert module is missing fails with
// "Revert module '<title>' not found." and runs nothing.
std::vector<RevertStep> boost_pair_reverts(const std::vector<TweakPair>& pairs = TWEAK_PAIRS,
                                           const std::vector<TweakModule>& modules = GAME_BOOST_MODULES);
// Background apps back to normal priority ("boost:background_apps").
std::vector<RevertStep> background_apps_revert();

// Every step of revert-all, in the order they run: general tweaks, network toggles,
// Game Boost pairs, background-app priority, the DEP boot policy, the GPU power mode
// for NVIDIA then AMD, and the NVIDIA driver settings.
std::vector<RevertStep> revert_all_steps();

// Runs the steps one after another, each guarded (an exception becomes (false, its
// text)); a success clears its key. `progress` follows each step; once `stop` says
// so, no further step runs and the entries of those that ran are returned.
std::vector<RevertEntry> run_revert_steps(const std::vector<RevertStep>& steps, const RevertProgress& progress = {},
                                          const RevertStop& stop = {});

std::vector<RevertEntry> revert_all_quarvel_changes(const RevertProgress& progress = {}, const RevertStop& stop = {});

// The same with administrator rights. Off Windows, or already elevated: runs here.
// Otherwise a hidden elevated copy of the program runs it ("--revert-all-worker")
// while this process waits, following its progress; then this process reloads the
// applied-state record the worker changed and returns the worker's entries, or
// nothing when the worker left no report. When the prompt is refused or the copy
// cannot start: runs here with the rights this process has. Once `stop` says so
// the worker is told too, and it ends before its next step.
std::optional<std::vector<RevertEntry>> revert_all_quarvel_changes_elevated(const RevertProgress& progress = {},
                                                                            const RevertStop& stop = {});

// The worker mode's work: the run, with its report written (after every step) where
// the waiting window reads it; it stops early when the window asks it to.
void run_revert_all_worker_job();

// A per-change report: the failed entries first, then the others, each in run order.
std::vector<RevertEntry> failures_first(std::vector<RevertEntry> entries);

}  // namespace quarvel::tweaks
