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

Result create_and_activate_plan() {
    Result duplicate = run_cmd({"powercfg", "/duplicatescheme", POWERCFG_BALANCED_GUID}, 15);
    if (!duplicate.ok) return {false, message_or(duplicate, NEEDS_ADMIN)};
    // "Power Scheme GUID: 1c5a3f2e-...  (Balanced)"
    const auto at = platform::find_guid(duplicate.message);
    if (!at) return {false, "Could not read the new power scheme's ID."};
    const auto guid = std::optional(duplicate.message.substr(*at, platform::GUID_LENGTH));

    // Naming and the processor limits are cosmetic and best effort; activation decides.
    run_cmd({"powercfg", "/changename", *guid, PLAN_NAME, "Created by Quarvel"}, 10);
    run_cmd({"powercfg", "/setacvalueindex", *guid, "SUB_PROCESSOR", "PROCTHROTTLEMIN", "100"}, 10);
    run_cmd({"powercfg", "/setacvalueindex", *guid, "SUB_PROCESSOR", "PROCTHROTTLEMAX", "100"}, 10);

    Result activate = run_cmd({"powercfg", "/setactive", *guid}, 10);
    if (!activate.ok) return {false, message_or(activate, "Could not activate the new power plan.")};
    return {true, "Created and activated the Quarvel Ultimate power plan."};
}

// "Current AC Power Setting Index: 0x00000064" -> 100.
std::optional<unsigned long long> ac_setting_index(const std::string& query_output) {
    const auto digits = platform::first_reading_after(query_output, "Current AC Power Setting Index:",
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

Result set_min_cores(const std::string& percent, const std::string& success) {
    Result ac = run_cmd({"powercfg", "/setacvalueindex", "SCHEME_CURRENT", "SUB_PROCESSOR", "CPMINCORES", percent}, 10);
    run_cmd({"powercfg", "/setdcvalueindex", "SCHEME_CURRENT", "SUB_PROCESSOR", "CPMINCORES", percent}, 10);
    Result activate = run_cmd({"powercfg", "/setactive", "SCHEME_CURRENT"}, 10);
    if (ac.ok && activate.ok) return {true, success};
    if (!ac.message.empty()) return {false, ac.message};
    return {false, message_or(activate, NEEDS_ADMIN)};
}

}  // namespace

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
                Result activate = run_cmd({"powercfg", "/setactive", POWERCFG_BALANCED_GUID}, 10);
                if (!activate.ok) return Result{false, message_or(activate, NEEDS_ADMIN)};
                return Result{true, "Switched back to the Balanced power plan."};
            },
        .slow = true,
    });
}

TweakEngine general_tweak_core_parking() {
    return windows_only({
        .is_applied =
            [] {
                Result query = run_cmd({"powercfg", "/query", "SCHEME_CURRENT", "SUB_PROCESSOR", "CPMINCORES"}, 10);
                if (!query.ok) return false;
                auto index = ac_setting_index(query.message);
                return index && *index >= 100;
            },
        .apply = [] { return set_min_cores("100", "Disabled core parking (min cores set to 100%)."); },
        .revert = [] { return set_min_cores("0", "Restored default core parking."); },
        .slow = true,
    });
}

}  // namespace quarvel::tweaks
