#pragma once

// The Fix & Repair, Game Boost and Safe & Secure pages without their widgets: how a
// module list becomes headed sections of rows, what each kind of row says and runs,
// and the texts its results are shown in. The pages keep no state of their own: a
// switchable row is applied exactly when its applied-state key is recorded, and
// what it runs, logs and records is the tweak use case's (tweaks/recorded_actions.h).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pages/general_tweaks_model.h"
#include "pages/toggle_look.h"
#include "platform/result.h"
#include "tweaks/tweak_modules.h"

namespace quarvel::pages {

using tweaks::TweakModule;

inline constexpr std::string_view MODULE_LIST_INTRO =
    "Items marked 'Not implemented' are placeholders on purpose \xE2\x80\x94 driver, network-stack, and BIOS changes "
    "need per-system validation before they should run automatically.";

inline constexpr std::string_view SAFE_SECURE_TEXT =
    "Quarvel only reads system information by default. The tweaks in Fix & Repair / Game Boost that are wired up "
    "only touch official, reversible Windows settings (temp files, power plan, Game Mode, DNS cache). The "
    "Networking page's optimizations (Nagle's algorithm, TCP tuning, adapter power/offload settings, DNS, the "
    "network throttling cap) are also reversible and applied per-toggle, but they do write to a small number of "
    "documented registry values and usually need Quarvel run as Administrator \xE2\x80\x94 nothing here installs "
    "drivers or changes BIOS/UEFI settings.";

// The module titles that get rows of their own.
inline constexpr std::string_view BACKGROUND_APPS_MODULE = "Suspend background apps";
inline constexpr std::string_view DISK_HEALTH_MODULE = "Check disk health (SMART)";
inline constexpr std::string_view NETWORK_RESET_MODULE = "Reset network stack (Winsock/TCP-IP)";

enum class RowKind { run, paired, redirect, background_apps, disk_health, network_reset };

// A row that runs one thing and shows what it said: a module's run row, the disk
// health check, the network-stack reset.
struct OneShotRow {
    std::string title;
    std::string description;
    std::string note;     // accent line under the description (a module's reversible note)
    std::string warning;  // amber line under the description
    std::optional<Confirmation> confirmation;
    std::string busy_button;  // the Run button's text while it runs
    std::string busy_status;  // the result line's text while it runs
    std::function<Result()> work;
    std::string log_label;             // the log entry reads "<log_label>: <message>"
    std::string failure_color;         // red, or amber where a failure means "look at this"
};

// An Apply/Revert row whose state is its applied-state key.
struct ToggleRow {
    tweaks::RecordedToggle toggle;  // run with tweaks::run_toggle
    std::string title;
    std::string description;
    bool show_success_message = false;  // a paired row shows none
};

// A row that sends the user to another page.
struct RedirectRow {
    std::string title;
    std::string note;
    std::string page_key;
    std::string button_label;  // "Open " + the page's title
};

struct ModuleRow {
    RowKind kind = RowKind::run;
    std::variant<OneShotRow, ToggleRow, RedirectRow> body;

    const std::string& title() const;
};

struct RowSection {
    std::string heading;  // the category in capitals
    std::vector<ModuleRow> rows;
};

// The pairs whose two modules are both in the list become one row each (the revert
// module shows no row of its own); the rest are grouped by category, categories in
// order of first appearance, each module by the first rule that fits it.
std::vector<RowSection> plan_module_rows(const std::vector<TweakModule>& modules);

// ---- one-shot rows
// Any thread: runs the work and logs what it said.
Result run_one_shot(const OneShotRow& row, const LogAction& log);
// The result line after the work came back.
StatusLine one_shot_result(const OneShotRow& row, const Result& result);

// ---- toggle rows
bool toggle_row_applied(const ToggleRow& row);

struct ToggleRowAfter {
    bool applied = false;  // what the record holds now
    StatusLine status;
};
ToggleRowAfter finish_toggle(const ToggleRow& row, const Result& result);

}  // namespace quarvel::pages
