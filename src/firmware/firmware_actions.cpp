#include "firmware/firmware_actions.h"

#include <sstream>

#include "platform/platform.h"
#include "platform/text.h"
#include "tweaks/tool_output.h"
#include "tweaks/windows_only.h"

namespace quarvel::firmware {

namespace {

using tweaks::ascii_lower;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// "nx                      AlwaysOn" in the listing of the running boot entry: the
// policy's word as bcdedit prints it.
std::optional<std::string> listed_nx_policy(const std::string& listing) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const std::string text = platform::trim(line);
        if (!ascii_lower(text).starts_with("nx") || text.size() < 3 || !is_blank(text[2])) continue;
        return platform::trim(text.substr(2));
    }
    return std::nullopt;
}

bool lists_nx_always_on(const std::string& listing) {
    const auto policy = listed_nx_policy(listing);
    return policy && ascii_lower(*policy).starts_with("alwayson");
}

// The four policies bcdedit knows; only one of them ever goes back to it.
std::optional<const char*> known_nx_policy(const std::string& word) {
    for (const char* policy : {"OptIn", "OptOut", "AlwaysOn", "AlwaysOff"}) {
        if (ascii_lower(word) == ascii_lower(policy)) return policy;
    }
    return std::nullopt;
}

// {current} is bcdedit's own name for the running boot entry, braces and all; each
// word goes to bcdedit as one argument, so nothing ever re-parses it.
platform::Args nx_policy_command(const char* policy) { return {"bcdedit", "/set", "{current}", "nx", policy}; }

Result set_nx_policy(const char* policy, const char* success) {
    Result set = platform::run_cmd(nx_policy_command(policy), BCDEDIT_TIMEOUT);
    if (!set.ok) return {false, tweaks::message_or(set, platform::NEEDS_ADMIN)};
    return {true, success};
}

std::shared_ptr<const tweaks::TweakFootprint::ToolState> nx_policy_state() {
    return std::make_shared<const tweaks::TweakFootprint::ToolState>(tweaks::TweakFootprint::ToolState{
        .read = []() -> std::optional<std::string> {
            Result listing = platform::run_cmd({"bcdedit", "/enum", "{current}"}, BCDEDIT_TIMEOUT);
            if (!listing.ok) return std::nullopt;
            const auto policy = listed_nx_policy(listing.message);
            if (!policy || !known_nx_policy(*policy)) return std::nullopt;
            return *policy;
        },
        .restore =
            [](const std::string& word) {
                const auto policy = known_nx_policy(word);
                if (!policy) return Result{false, "Failed to revert."};
                return set_nx_policy(*policy, "DEP boot policy restored. Restart to apply.");
            },
        .restore_commands = [](const std::string& word) -> std::optional<std::vector<platform::Args>> {
            const auto policy = known_nx_policy(word);
            if (!policy) return std::nullopt;
            return std::vector<platform::Args>{nx_policy_command(*policy)};
        },
        .reverted = "OptIn",
    });
}

}  // namespace

std::optional<bool> read_nx_always_on() {
    if (!platform::is_windows()) return std::nullopt;
    const Result listing = platform::run_cmd({"bcdedit", "/enum", "{current}"}, BCDEDIT_TIMEOUT);
    if (!listing.ok) return std::nullopt;
    return lists_nx_always_on(listing.message);
}

tweaks::TweakEngine nx_dep_toggle() {
    return tweaks::windows_only({
        .is_applied = [] { return read_nx_always_on().value_or(false); },
        .apply = [] { return set_nx_policy("AlwaysOn", DEP_APPLIED); },
        .revert = [] { return set_nx_policy("OptIn", DEP_REVERTED); },
        .slow = true,
        .touches = {.apply_commands = {nx_policy_command("AlwaysOn")},
                    .revert_commands = {nx_policy_command("OptIn")},
                    .tool_state = nx_policy_state()},
    });
}

Result restart_to_bios() {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    Result restart = platform::run_cmd({"shutdown", "/r", "/fw", "/t", "0"}, FIRMWARE_RESTART_TIMEOUT);
    if (!restart.ok) return {false, tweaks::message_or(restart, FIRMWARE_RESTART_REFUSED)};
    return {true, FIRMWARE_RESTARTING};
}

}  // namespace quarvel::firmware
