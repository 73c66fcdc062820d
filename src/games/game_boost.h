#pragma once

// What a game card's Optimize and Revert do. Optimize applies the Game Boost
// settings: every Game Boost module except the revert half of a pair, in list order,
// one at a time; Revert only forgets the mark, changing no setting. Both log what
// they did. Marking the game and saving the library are the caller's.
//
// optimize_game starts console tools and blocks while they run: keep it off the UI
// thread. Nothing here raises (a module that throws counts as failed).

#include <string>
#include <vector>

#include "tweaks/recorded_actions.h"
#include "tweaks/tweak_modules.h"

namespace quarvel::games {

// The modules Optimize runs, in order.
std::vector<const tweaks::TweakModule*> game_boost_apply_modules();

// Logs "Optimized {name}: applied Game Boost settings", ok when every module that ran
// succeeded (true when none ran); returns that verdict.
bool optimize_game(const std::string& name, const tweaks::LogAction& log);

// Logs "{name} marked as not optimized" (ok).
void forget_optimization(const std::string& name, const tweaks::LogAction& log);

}  // namespace quarvel::games
