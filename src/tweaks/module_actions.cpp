// The small actions of the Fix & Repair and Game Boost modules.

#include "platform/platform.h"
#include "platform/text.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::tweaks {

namespace {

using platform::Hive;
using platform::is_windows;
using platform::WINDOWS_ONLY;

// These pages may run a module on the UI thread, so a tool that hangs must not hang
// the window: it is killed after this long.
constexpr double DIRECT_TOOL_TIMEOUT = 30;

// ipconfig and powercfg are judged by their exit code and report failures in their
// error output; `fallback` stands in when that is empty.
Result run_tool(const platform::Args& args, const std::string& success, const std::string& fallback) {
    platform::CommandOutput output = platform::current().processes->run(args, DIRECT_TOOL_TIMEOUT);
    if (!output.started || output.timed_out) return {false, output.error.empty() ? fallback : output.error};
    if (output.exit_code == 0) return {true, success};
    std::string error = platform::trim(output.err);
    return {false, error.empty() ? fallback : error};
}

std::string enabled_word(bool enable) { return enable ? "enabled" : "disabled"; }

}  // namespace

Result empty_recycle_bin() {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    Result emptied = platform::shell_empty_recycle_bin();
    if (!emptied.ok) return emptied;
    return {true, "Recycle Bin emptied"};
}

Result open_disk_cleanup() {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    Result started = platform::start_detached({"cleanmgr.exe"});
    if (!started.ok) return started;
    return {true, "Opened Disk Cleanup"};
}

Result flush_dns() {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    return run_tool({"ipconfig", "/flushdns"}, "DNS cache flushed", "ipconfig failed");
}

platform::Args high_performance_plan_command() { return {"powercfg", "/s", "SCHEME_MIN"}; }
platform::Args balanced_plan_command() { return {"powercfg", "/s", "SCHEME_BALANCED"}; }

Result set_power_plan_high_performance() {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    return run_tool(high_performance_plan_command(), "Switched to High Performance power plan", "powercfg failed");
}

Result restore_balanced_power_plan() {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    return run_tool(balanced_plan_command(), "Restored Balanced power plan", "powercfg failed");
}

Result toggle_game_mode(bool enable) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    // Windows creates this key itself; one that is missing means Game Mode is not
    // available here, so it is not made up.
    const std::string path(GAME_MODE_PATH);
    if (!platform::reg_key_exists(Hive::HKCU, path)) return {false, "The system cannot find the file specified."};
    Result written =
        platform::reg_write(Hive::HKCU, path, std::string(GAME_MODE_VALUE), std::uint64_t{enable ? 1u : 0u});
    if (!written.ok) return written;
    return {true, "Windows Game Mode " + enabled_word(enable) + " (same as the toggle in Settings > Gaming)"};
}

Result toggle_game_bar(bool enable) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    Result written = platform::reg_write(Hive::HKCU, std::string(GAME_DVR_PATH), std::string(GAME_DVR_VALUE),
                                         std::uint64_t{enable ? 1u : 0u});
    if (!written.ok) return written;
    return {true, "Xbox Game Bar / Game DVR " + enabled_word(enable)};
}

}  // namespace quarvel::tweaks
