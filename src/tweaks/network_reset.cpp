#include <array>

#include "platform/platform.h"
#include "platform/text.h"
#include "tweaks/tool_output.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::tweaks {

namespace {

struct ResetStep {
    const char* label;
    platform::Args command;
};

// `netsh int ip reset` can exit non-zero after a good reset, so each step is judged
// by what it printed.
bool step_done(const Result& run) {
    const std::string text = platform::ascii_lower(run.message);
    auto says = [&](const char* word) { return text.find(word) != std::string::npos; };
    if (says("denied") || says("elevat") || says("administrator")) return false;
    return run.ok || says("reset") || says("restart");
}

std::string joined(const std::vector<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels) text += (text.empty() ? "" : ", ") + label;
    return text;
}

}  // namespace

Result reset_network_stack() {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    const std::array<ResetStep, 3> steps{{
        {"Winsock catalog", {"netsh", "winsock", "reset"}},
        {"IPv4 stack", {"netsh", "int", "ip", "reset"}},
        {"IPv6 stack", {"netsh", "int", "ipv6", "reset"}},
    }};
    std::vector<std::string> done;
    std::vector<std::string> failed;
    for (const ResetStep& step : steps) {
        (step_done(platform::run_cmd(step.command, 30)) ? done : failed).push_back(step.label);
    }
    if (done.empty()) return {false, platform::NEEDS_ADMIN};
    if (!failed.empty()) {
        return {false, "Reset " + joined(done) + ", but " + joined(failed) + " failed. Restart and try again."};
    }
    return {true, "Reset " + joined(done) + ". Restart your PC to finish."};
}

}  // namespace quarvel::tweaks
