#pragma once

// What the PC Scan page shows, without widgets: the progress screen's sweep and
// lines, the result's title, pills and groups, and the size of a card's button.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/pc_scan.h"

namespace quarvel::pages {

// A triangle wave between 0.05 and 0.35 with a 3-second period: activity without
// a known amount.
double sweep_value(double seconds);

enum class ScanPhase { Hardware, Files };

// The progress screen's status line.
std::string hardware_status_text();
std::string files_status_text(int percent, double elapsed_s);

struct StatusCounts {
    int ok = 0;
    int warning = 0;
    int critical = 0;
    int issues() const { return warning + critical; }
};
StatusCounts count_statuses(const std::vector<diagnostics::Check>& checks);
diagnostics::Status overall_status(const StatusCounts& counts);

// "Your PC looks healthy", "1 thing needs attention", "3 things need attention".
std::string result_title(const StatusCounts& counts);

struct ResultPill {
    std::string text;
    diagnostics::Status status;
    bool lit;  // n > 0: the dark shade on the status colour
};
std::vector<ResultPill> result_pills(const StatusCounts& counts);

// "Scanned 18:04   ·   took 02:05", with "   ·   Windows 10.0.22631   ·   HOST" from a snapshot.
std::string result_meta(const std::string& scanned_at, double duration_s, const std::optional<diagnostics::SystemInfo>& info);

struct CheckGroup {
    std::string heading;  // shown in upper case
    std::vector<diagnostics::Check> checks;
};
// Critical first, then warnings, then the rest; order kept within a status. Empty
// groups are left out.
std::vector<CheckGroup> group_checks(const std::vector<diagnostics::Check>& checks);

// max(110, 8 x characters + 24) px.
int action_button_width(const std::string& label);

// "OK", "WARNING", "CRITICAL".
std::string status_pill_text(diagnostics::Status status);

}  // namespace quarvel::pages
