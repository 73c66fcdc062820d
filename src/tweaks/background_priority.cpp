#include <algorithm>

#include "platform/platform.h"
#include "platform/text.h"
#include "tweaks/tool_output.h"
#include "tweaks/tweak_actions.h"
#include "tweaks/tweak_modules.h"

namespace quarvel::tweaks {

namespace {

std::string names_literal() {
    std::string names;
    for (std::string_view name : BACKGROUND_APP_PROCESSES) {
        if (!names.empty()) names += ',';
        names += platform::ps_quote(name);
    }
    return "$n=@(" + names + "); ";
}

std::string priority_script(const char* priority_class) {
    // -contains compares without regard to case; a process that refuses is skipped.
    return names_literal() + "$c=0; foreach ($p in Get-Process -ErrorAction SilentlyContinue) {\n"
           "  if ($n -contains $p.ProcessName) {\n"
           "    try { $p.PriorityClass = " + platform::ps_quote(priority_class) + "; $c++ } catch { }\n"
           "  }\n"
           "}\n"
           "Write-Output $c";
}

// The listed processes whose priority is not Normal, one "<id>|<class>" a line:
// what the user set on them, for the journal. Normal ones are what the own revert
// leaves, so a machine without any lists nothing.
constexpr const char* READ_PRIORITIES_SCRIPT =
    "foreach ($p in Get-Process -ErrorAction SilentlyContinue) {\n"
    "  if ($n -contains $p.ProcessName) {\n"
    "    try { $c = [string]$p.PriorityClass; if ($c -ne 'Normal') { Write-Output ([string]$p.Id + '|' + $c) } } "
    "catch { }\n"
    "  }\n"
    "}";

constexpr std::string_view PRIORITY_CLASSES[] = {"Idle", "BelowNormal", "Normal", "AboveNormal", "High", "RealTime"};

struct KeptPriority {
    std::string id;
    std::string priority_class;
};

// The kept lines, each a process id and a class PowerShell knows; nothing for
// other text.
std::optional<std::vector<KeptPriority>> kept_priorities(const std::string& state) {
    std::vector<KeptPriority> kept;
    std::size_t start = 0;
    while (start < state.size()) {
        const std::size_t end = std::min(state.find('\n', start), state.size());
        const std::string line = state.substr(start, end - start);
        start = end + 1;
        const auto bar = line.find('|');
        if (bar == std::string::npos || bar == 0) return std::nullopt;
        KeptPriority priority{line.substr(0, bar), line.substr(bar + 1)};
        if (!std::all_of(priority.id.begin(), priority.id.end(), platform::is_ascii_digit) || priority.id.size() > 10 ||
            std::find(std::begin(PRIORITY_CLASSES), std::end(PRIORITY_CLASSES), priority.priority_class) ==
                std::end(PRIORITY_CLASSES)) {
            return std::nullopt;
        }
        kept.push_back(std::move(priority));
    }
    return kept;
}

// Every listed process back to Normal, as the own revert does, then each kept
// one to its class, while that id is still one of the listed programs (an id
// Windows gave to another process since is left alone).
std::optional<std::string> restore_priorities_script(const std::string& state) {
    const auto kept = kept_priorities(state);
    if (!kept) return std::nullopt;
    std::string script = priority_script("Normal") + "\n";
    for (const KeptPriority& priority : *kept) {
        script += "try { $q = Get-Process -Id " + priority.id +
                  " -ErrorAction Stop; if ($n -contains $q.ProcessName) { $q.PriorityClass = " +
                  platform::ps_quote(priority.priority_class) + " } } catch { }\n";
    }
    return script;
}

std::shared_ptr<const TweakFootprint::ToolState> priorities_state() {
    return std::make_shared<const TweakFootprint::ToolState>(TweakFootprint::ToolState{
        .read = []() -> std::optional<std::string> {
            const Result run = platform::run_powershell(names_literal() + READ_PRIORITIES_SCRIPT, 25);
            if (!run.ok) return std::nullopt;
            const std::string listed = platform::trim(platform::normalize_line_ends(run.message));
            if (!kept_priorities(listed)) return std::nullopt;
            return listed;
        },
        .restore =
            [](const std::string& state) {
                const auto script = restore_priorities_script(state);
                if (!script) return Result{false, "Failed to revert."};
                const Result run = platform::run_powershell(*script, 25);
                if (!run.ok) return Result{false, message_or(run, "Could not change process priorities.")};
                return Result{true, "Restored the priorities your background apps had."};
            },
        .restore_commands = [](const std::string& state) -> std::optional<std::vector<platform::Args>> {
            const auto script = restore_priorities_script(state);
            if (!script) return std::nullopt;
            return std::vector<platform::Args>{platform::powershell_command(*script)};
        },
        .reverted = "",
    });
}

}  // namespace

TweakFootprint background_apps_footprint() {
    return {.apply_commands = {platform::powershell_command(priority_script("Idle"))},
            .revert_commands = {platform::powershell_command(priority_script("Normal"))},
            .tool_state = priorities_state()};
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
