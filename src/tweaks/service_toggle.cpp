#include "platform/platform.h"
#include "platform/text.h"
#include "platform/text_scan.h"
#include "tweaks/tool_output.h"
#include "tweaks/tweak_engine.h"
#include "tweaks/windows_only.h"

namespace quarvel::tweaks {

namespace {

// `sc qc` prints e.g. "START_TYPE         : 4   DISABLED" or
// "START_TYPE         : 2   AUTO_START  (DELAYED)".
struct StartType {
    std::string number;
    std::string word;
    bool delayed = false;
};

std::optional<StartType> query_start_type(const std::string& service) {
    Result query = platform::run_cmd({"sc", "qc", service}, 8);
    if (!query.ok) return std::nullopt;
    StartType start;
    const auto word = platform::first_reading_after(query.message, "START_TYPE", [&](platform::TextScan& scan) {
        std::optional<std::string_view> word;
        scan.skip_spaces();
        if (!scan.take(":")) return word;
        scan.skip_spaces();
        start.number = std::string(scan.take_while(platform::is_ascii_digit));
        if (start.number.empty()) return word;
        scan.skip_spaces();
        if (const auto found = scan.take_while(platform::is_word_char); !found.empty()) word = found;
        scan.skip_spaces();
        start.delayed = scan.take("(DELAYED)");
        return word;
    });
    if (!word) return std::nullopt;
    start.word = platform::ascii_upper(std::string(*word));
    return start;
}

bool start_type_is_disabled(const std::string& service) {
    const auto start = query_start_type(service);
    return start && start->word == "DISABLED";
}

}  // namespace

std::optional<std::string> service_start_word(const std::string& service) {
    const auto start = query_start_type(service);
    if (!start) return std::nullopt;
    if (start->number == "0") return "boot";
    if (start->number == "1") return "system";
    if (start->number == "2") return start->delayed ? "delayed-auto" : "auto";
    if (start->number == "3") return "demand";
    if (start->number == "4") return "disabled";
    return std::nullopt;
}

TweakEngine make_service_toggle(std::string service_name) {
    return windows_only({
        .is_applied = [service_name] { return start_type_is_disabled(service_name); },
        .apply =
            [service_name] {
                Result config = platform::run_cmd({"sc", "config", service_name, "start=", "disabled"}, 10);
                if (!config.ok) return Result{false, message_or(config, platform::NEEDS_ADMIN)};
                // A service that is not running refuses to stop; it is disabled all the same.
                platform::run_cmd({"sc", "stop", service_name}, 10);
                return Result{true, "Disabled the " + service_name + " service."};
            },
        .revert =
            [service_name] {
                Result config = platform::run_cmd({"sc", "config", service_name, "start=", "demand"}, 10);
                if (!config.ok) return Result{false, message_or(config, platform::NEEDS_ADMIN)};
                return Result{true, "Restored the " + service_name + " service to Manual start."};
            },
        .slow = true,
        .touches = {.services = {{service_name, "disabled", "demand"}},
                    .apply_commands = {{"sc", "stop", service_name}}},
    });
}

}  // namespace quarvel::tweaks
