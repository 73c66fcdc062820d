#pragma once

// The rows of the Fix & Repair and Game Boost pages and the tables that tell those
// pages how to present some of them.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "tweaks/tweak_footprint.h"

namespace quarvel::tweaks {

using platform::Result;

struct TweakModule {
    std::string key{};
    std::string title{};        // identity by which pages and tables find a module
    std::string description{};  // also the body of the confirmation for a destructive module
    std::string category{};     // heading under which the page groups the row
    // Without one the module is a placeholder that the page replaces by a row of its own.
    std::function<Result()> action{};
    std::string reversible_note{};
    bool destructive = false;  // ask before running

    // The action's result; an exception it throws becomes (false, "Error: " + text).
    Result run() const;
};

// Apply-module title -> revert-module title and the one Apply/Revert row they make.
// The row's applied-state key is "boost:" + row_title.
struct TweakPair {
    std::string apply_title;
    std::string revert_title;
    std::string row_title;
    std::string row_description;
    // What the two modules touch: "applied" is the apply module's, "reverted" the revert module's.
    TweakFootprint touches{};
};

// A module whose row sends the user to another page instead of running anything.
struct TweakRedirect {
    std::string module_title;
    std::string page_key;
    std::string note;
};

// Read-only after start; do not read them from another static initializer.
extern const std::vector<TweakModule> FIX_AND_REPAIR_MODULES;
extern const std::vector<TweakModule> GAME_BOOST_MODULES;
extern const std::vector<TweakPair> TWEAK_PAIRS;
extern const std::vector<TweakRedirect> TWEAK_REDIRECTS;

// Process names (without extension) whose priority set_background_apps_priority changes.
inline constexpr std::array<std::string_view, 17> BACKGROUND_APP_PROCESSES{
    "OneDrive",           "Dropbox",        "GoogleDriveFS",      "Spotify",         "Discord",
    "Steam",              "SteamWebHelper", "EpicGamesLauncher",  "EABackgroundService", "Update",
    "AdobeUpdateService", "AdobeIPCBroker", "CCXProcess",         "GoogleUpdate",    "MicrosoftEdgeUpdate",
    "SearchIndexer",      "OfficeClickToRun"};

// The module of either list with this title, or nullptr.
const TweakModule* find_module(std::string_view title);

}  // namespace quarvel::tweaks
