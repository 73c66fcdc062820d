#include "platform/platform.h"
#include "platform/text.h"
#include "tweaks/tool_output.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_modules.h"

namespace quarvel::tweaks {

namespace {

std::string priority_script(const char* priority_class) {
    std::string names;
    for (std::string_view name : BACKGROUND_APP_PROCESSES) {
        if (!names.empty()) names += ',';
        names += platform::ps_quote(name);
    }
    // -contains compares without regard to case; a process that refuses is skipped.
    return "$n=@(" + names + "); $c=0; foreach ($p in Get-Process -ErrorAction SilentlyContinue) {\n"
           "  if ($n -contains $p.ProcessName) {\n"
           "    try { $p.PriorityClass = " + platform::ps_quote(priority_class) + "; $c++ } catch { }\n"
           "  }\n"
           "}\n"
           "Write-Output $c";
}

}  // namespace

TweakFootprint background_apps_footprint() {
    return {.apply_commands = {platform::powershell_command(priority_script("Idle"))},
            .revert_commands = {platform::powershell_command(priority_script("Normal"))}};
}

// Windows gives a restarted process its normal priority again, so nothing here lasts.
Result set_background_apps_priority(bool low) {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    Result run = platform::run_powershell(priority_script(low ? "Idle" : "Normal"), 25);
    if (!run.ok) return {false, message_or(run, "Could not change process priorities.")};
    std::string count;
    for (char c : run.message) {
        if (platform::is_ascii_digit(c)) count.push_back(c);
    }
    if (count.empty()) count.push_back('0');
    if (low) return {true, "Lowered priority on " + count + " background process(es)."};
    return {true, "Restored normal priority on " + count + " process(es)."};
}

}  // namespace quarvel::tweaks
