#pragma once

// The gaming-oriented firmware settings the BIOS page recommends, in display order,
// and how each compares with what Windows reports. Plain data, built once at start.

#include <optional>
#include <string>
#include <vector>

#include "firmware/bios_states.h"

namespace quarvel::firmware {

// What a row offers beyond advice: only the DEP boot policy can be set from Windows.
enum class BiosRowAction { none, nx_dep };

struct BiosRecommendation {
    std::string name;
    std::string desc;
    std::string recommended;
    std::string bios_key;   // the names firmware set-up screens show the setting under
    std::string state_key;  // a key of BiosStates; empty: Windows cannot see it
    std::string warning;    // empty: none
    BiosRowAction action = BiosRowAction::none;
};

struct BiosRecommendationGroup {
    std::string title;
    std::vector<BiosRecommendation> rows;
};

// Read-only after start; do not read it from another static initializer.
extern const std::vector<BiosRecommendationGroup> BIOS_RECOMMENDATIONS;

enum class RecommendationVerdict { unreadable, optimal, change };

struct RecommendationReading {
    RecommendationVerdict verdict = RecommendationVerdict::unreadable;
    std::optional<std::string> current;  // the state text, when Windows reported one

    friend bool operator==(const RecommendationReading&, const RecommendationReading&) = default;
};

// Optimal when the row's state, ignoring case, begins with the first word of its
// recommended setting; unreadable without a state key or a reported state.
RecommendationReading evaluate_recommendation(const BiosRecommendation& row, const BiosStates& states);

}  // namespace quarvel::firmware
