#pragma once

// Every change the program records as applied, from every page, under its record
// key: the general tweaks, Game Boost's rows, the network toggles, the DEP boot
// policy and the graphics rows. Made from the tables those pages draw, so it names
// nothing of its own. The command line lists, applies, reverts and exports from it;
// a card reads what its change touches from it.

#include <string>
#include <string_view>
#include <vector>

#include "tweaks/tweak_engine.h"
#include "tweaks/tweak_state.h"

namespace quarvel::tweaks {

struct RecordedTweak {
    std::string record_key;  // "tweak:<key>", "net:<key>", "boost:<row title>", ...
    std::string title;       // what its page calls it
    // What its page logs each side under: the title, but the module that runs for a
    // Game Boost row and the row's own name for the GPU power mode.
    std::string apply_label;
    std::string revert_label;
    // A change without a live check (a Game Boost row, a driver setting) has no
    // is_applied: only the record says whether it is in force.
    TweakEngine engine;
    // Needs administrator rights: it writes outside the user's own hive, changes a
    // service, or runs a tool that changes the machine.
    bool machine_wide = false;
};

// Page by page, each in its table's order. Built on first use; read-only after.
const std::vector<RecordedTweak>& recorded_tweaks();

// The change with this record key, or nullptr.
const RecordedTweak* find_recorded_tweak(std::string_view record_key);

// The change's state as its page shows it: in force by its live check when there is
// one (slow checks run here too) or else by the record, reset by Windows when the
// record holds it but the check answers no. Blocks for as long as the check takes:
// keep it off the UI thread for a slow engine.
TweakState recorded_tweak_state(const RecordedTweak& tweak);
// Applied at all: in force or reset.
bool recorded_tweak_active(const RecordedTweak& tweak);

}  // namespace quarvel::tweaks
