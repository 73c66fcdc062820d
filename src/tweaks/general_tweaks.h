#pragma once

// The catalog of general tweaks: what the General tweaks page shows, in display order,
// which is also the order of its batch actions and of revert-all. Built once at start
// as plain data; building it runs nothing and reads nothing.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tweaks/tweak_engine.h"

namespace quarvel::tweaks {

// A catalog card: its texts plus the engine triple (is_applied, apply, revert, slow).
struct GeneralTweak : TweakEngine {
    std::string key;  // unique; the applied-state key is "tweak:" + key
    std::string title;
    std::string description;
    std::string category;  // one of TWEAK_CATEGORIES
    bool high_risk = false;
};

// In tab order.
inline constexpr std::array<std::string_view, 7> TWEAK_CATEGORIES{
    "Performance", "Power", "Privacy & Telemetry", "QOL", "Memory", "Peripherals", "Network"};

// The text colour of a card's category tag.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> TWEAK_CATEGORY_COLORS{{
    {"Performance", "#3B82F6"},
    {"Power", "#F97316"},
    {"Privacy & Telemetry", "#FB7185"},
    {"QOL", "#2DD4BF"},
    {"Memory", "#A78BFA"},
    {"Peripherals", "#F472B6"},
    {"Network", "#22D3EE"},
}};

// The colour of a category, or an empty view for a name that is not one.
constexpr std::string_view tweak_category_color(std::string_view category) {
    for (const auto& [name, color] : TWEAK_CATEGORY_COLORS) {
        if (name == category) return color;
    }
    return {};
}

// Read-only after start; do not read it from another static initializer.
extern const std::vector<GeneralTweak> GENERAL_TWEAKS;

// The tweak with this key, or nullptr.
const GeneralTweak* find_general_tweak(std::string_view key);

}  // namespace quarvel::tweaks
