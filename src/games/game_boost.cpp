#include "games/game_boost.h"

#include <algorithm>

namespace quarvel::games {

std::vector<const tweaks::TweakModule*> game_boost_apply_modules() {
    std::vector<const tweaks::TweakModule*> modules;
    for (const tweaks::TweakModule& module : tweaks::GAME_BOOST_MODULES) {
        const bool reverts = std::any_of(tweaks::TWEAK_PAIRS.begin(), tweaks::TWEAK_PAIRS.end(),
                                         [&](const tweaks::TweakPair& pair) { return pair.revert_title == module.title; });
        if (!reverts) modules.push_back(&module);
    }
    return modules;
}

bool optimize_game(const std::string& name, const tweaks::LogAction& log) {
    bool all_ok = true;
    for (const tweaks::TweakModule* module : game_boost_apply_modules()) {
        if (!module->run().ok) all_ok = false;
    }
    if (log) log("Optimized " + name + ": applied Game Boost settings", all_ok);
    return all_ok;
}

void forget_optimization(const std::string& name, const tweaks::LogAction& log) {
    if (log) log(name + " marked as not optimized", true);
}

}  // namespace quarvel::games
