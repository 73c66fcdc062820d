#include <charconv>

#include "platform/platform.h"
#include "platform/text_scan.h"
#include "tweaks/tool_output.h"
#include "tweaks/tweak_engine.h"
#include "tweaks/windows_only.h"

namespace quarvel::tweaks {

namespace {

using platform::NEEDS_ADMIN;
using platform::run_cmd;

constexpr const char* PLAN_NAME = "Quarvel Ultimate";
// Stands for the plan's GUID, which is known only once the copy is made.
constexpr const char* NEW_PLAN = "<new plan>";

// Functions rather than constants: the catalog is built from other files' static
// initializers.
platform::Args duplicate_balanced() { return {"powercfg", "/duplicatescheme", POWERCFG_BALANCED_GUID}; }
platform::Args activate(const std::string& guid) { return {"powercfg", "/setactive", guid}; }

// Naming and the processor limits are cosmetic and best effort; activation decides.
std::vector<platform::Args> dress_new_plan(const std::string& guid) {
    return {
        {"powercfg", "/changename", guid, PLAN_NAME, "Created by Quarvel"},
        {"powercfg", "/setacvalueindex", guid, "SUB_PROCESSOR", "PROCTHROTTLEMIN", "100"},
        {"powercfg", "/setacvalueindex", guid, "SUB_PROCESSOR", "PROCTHROTTLEMAX", "100"},
    };
}

Result create_and_activate_plan() {
    Result duplicate = run_cmd(duplicate_balanced(), 15);
    if (!duplicate.ok) return {false, message_or(duplicate, NEEDS_ADMIN)};
    // "Power Scheme GUID: 1c5a3f2e-...  (Balanced)"
    const auto at = platform::find_guid(duplicate.message);
    if (!at) return {false, "Could not read the new power scheme's ID."};
    const std::string guid = duplicate.message.substr(*at, platform::GUID_LENGTH);

    for (const platform::Args& step : dress_new_plan(guid)) run_cmd(step, 10);
    Result activated = run_cmd(activate(guid), 10);
    if (!activated.ok) return {false, message_or(activated, "Could not activate the new power plan.")};
    return {true, "Created and activated the Quarvel Ultimate power plan."};
}

TweakFootprint custom_plan_footprint() {
    TweakFootprint touches{.apply_commands = {duplicate_balanced()},
                           .revert_commands = {activate(POWERCFG_BALANCED_GUID)},
                           .tool_state = active_power_plan_state()};
    for (platform::Args& step : dress_new_plan(NEW_PLAN)) touches.apply_commands.push_back(std::move(step));
    touches.apply_commands.push_back(activate(NEW_PLAN));
    return touches;
}

// "Current AC Power Setting Index: 0x00000064" -> 100; the same for DC.
std::optional<unsigned long long> setting_index(const std::string& query_output, std::string_view label) {
    const auto digits = platform::first_reading_after(query_output, label,
                                                      [](platform::TextScan& scan) {
        std::optional<std::string_view> hex;
        scan.skip_spaces();
        if (!scan.take("0x")) return hex;
        if (const auto found = scan.take_while(platform::is_hex_digit); !found.empty()) hex = found;
        return hex;
    });
    if (!digits) return std::nullopt;
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), value, 16);
    if (error != std::errc() || end != digits->data() + digits->size()) return std::nullopt;
    return value;
}

std::optional<unsigned long long> ac_setting_index(const std::string& query_output) {
    return setting_index(query_output, "Current AC Power Setting Index:");
}

platform::Args min_cores_query() { return {"powercfg", "/query", "SCHEME_CURRENT", "SUB_PROCESSOR", "CPMINCORES"}; }

// (a) the plugged-in minimum, (b) the battery one, (c) the plan made active again.
std::vector<platform::Args> min_cores_commands(const std::string& ac, const std::string& dc) {
    return {
        {"powercfg", "/setacvalueindex", "SCHEME_CURRENT", "SUB_PROCESSOR", "CPMINCORES", ac},
        {"powercfg", "/setdcvalueindex", "SCHEME_CURRENT", "SUB_PROCESSOR", "CPMINCORES", dc},
        {"powercfg", "/setactive", "SCHEME_CURRENT"},
    };
}
std::vector<platform::Args> min_cores_commands(const std::string& percent) { return min_cores_commands(percent, percent); }

// Only (a) and (c) decide; the battery value is best effort.
Result set_min_cores(const std::vector<platform::Args>& commands, const std::string& success) {
    Result ac = run_cmd(commands[0], 10);
    run_cmd(commands[1], 10);
    Result activated = run_cmd(commands[2], 10);
    if (ac.ok && activated.ok) return {true, success};
    if (!ac.message.empty()) return {false, ac.message};
    return {false, message_or(activated, NEEDS_ADMIN)};
}

// The commands that put back a kept "<ac> <dc>"; nothing for other text.
std::optional<std::vector<platform::Args>> kept_min_cores_commands(const std::string& state) {
    const auto space = state.find(' ');
    const auto number = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (space == std::string::npos || !number(std::string_view(state).substr(0, space)) ||
        !number(std::string_view(state).substr(space + 1))) {
        return std::nullopt;
    }
    return min_cores_commands(state.substr(0, space), state.substr(space + 1));
}

// The plugged-in and battery minimums of the active plan, as "<ac> <dc>" in decimal.
std::shared_ptr<const TweakFootprint::ToolState> min_cores_state() {
    return std::make_shared<const TweakFootprint::ToolState>(TweakFootprint::ToolState{
        .read = []() -> std::optional<std::string> {
            Result query = run_cmd(min_cores_query(), 10);
            if (!query.ok) return std::nullopt;
            const auto ac = setting_index(query.message, "Current AC Power Setting Index:");
            const auto dc = setting_index(query.message, "Current DC Power Setting Index:");
            if (!ac || !dc) return std::nullopt;
            return std::to_string(*ac) + " " + std::to_string(*dc);
        },
        .restore =
            [](const std::string& state) {
                const auto commands = kept_min_cores_commands(state);
                if (!commands) return Result{false, "Failed to revert."};
                return set_min_cores(*commands, "Restored your core parking.");
            },
        .restore_commands = kept_min_cores_commands,
        .reverted = "0 0",
    });
}

// Only a GUID goes back to powercfg, never other text a hand-edited journal holds.
bool is_plan_guid(const std::string& text) {
    return text.size() == platform::GUID_LENGTH && platform::find_guid(text) == std::optional<std::size_t>(0);
}

}  // namespace

std::shared_ptr<const TweakFootprint::ToolState> active_power_plan_state() {
    return std::make_shared<const TweakFootprint::ToolState>(TweakFootprint::ToolState{
        .read = []() -> std::optional<std::string> {
            // "Power Scheme GUID: 381b4222-...  (Balanced)"
            Result active = run_cmd({"powercfg", "/getactivescheme"}, 8);
            if (!active.ok) return std::nullopt;
            const auto at = platform::find_guid(active.message);
            if (!at) return std::nullopt;
            return active.message.substr(*at, platform::GUID_LENGTH);
        },
        .restore =
            [](const std::string& guid) {
                if (!is_plan_guid(guid)) return Result{false, "Failed to revert."};
                Result activated = run_cmd(activate(guid), 10);
                if (!activated.ok) return Result{false, message_or(activated, NEEDS_ADMIN)};
                return Result{true, "Switched back to the power plan you had."};
            },
        .restore_commands = [](const std::string& guid) -> std::optional<std::vector<platform::Args>> {
            if (!is_plan_guid(guid)) return std::nullopt;
            return std::vector<platform::Args>{activate(guid)};
        },
        // Both changes that keep the plan switch back to Balanced.
        .reverted = POWERCFG_BALANCED_GUID,
    });
}

TweakEngine general_tweak_custom_powerplan() {
    return windows_only({
        .is_applied =
            [] {
                Result active = run_cmd({"powercfg", "/getactivescheme"}, 8);
                return active.ok && active.message.find("Quarvel") != std::string::npos;
            },
        // Every apply makes one more plan; earlier ones are left installed.
        .apply = [] { return create_and_activate_plan(); },
        .revert =
            [] {
                Result activated = run_cmd(activate(POWERCFG_BALANCED_GUID), 10);
                if (!activated.ok) return Result{false, message_or(activated, NEEDS_ADMIN)};
                return Result{true, "Switched back to the Balanced power plan."};
            },
        .slow = true,
        .touches = custom_plan_footprint(),
    });
}

TweakEngine general_tweak_core_parking() {
    return windows_only({
        .is_applied =
            [] {
                Result query = run_cmd(min_cores_query(), 10);
                if (!query.ok) return false;
                auto index = ac_setting_index(query.message);
                return index && *index >= 100;
            },
        .apply = [] { return set_min_cores(min_cores_commands("100"), "Disabled core parking (min cores set to 100%)."); },
        .revert = [] { return set_min_cores(min_cores_commands("0"), "Restored default core parking."); },
        .slow = true,
        .touches = {.apply_commands = min_cores_commands("100"),
                    .revert_commands = min_cores_commands("0"),
                    .tool_state = min_cores_state()},
    });
}

}  // namespace quarvel::tweaks
