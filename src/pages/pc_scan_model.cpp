#include "pages/pc_scan_model.h"

#include <algorithm>
#include <cmath>

namespace quarvel::pages {

using diagnostics::Check;
using diagnostics::Status;

namespace {

constexpr const char* JOIN = "   \xC2\xB7   ";

std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

double sweep_value(double seconds) {
    const double phase = std::fmod(seconds, 3.0);
    return 0.05 + 0.3 * (1.0 - std::abs(2.0 * phase / 3.0 - 1.0));
}

std::string hardware_status_text() { return std::string("Step 1 of 2") + JOIN + "Checking your hardware..."; }

std::string files_status_text(int percent, double elapsed_s) {
    const std::string clock = diagnostics::clock_text(elapsed_s);
    if (percent > 0) {
        return std::string("Step 2 of 2") + JOIN + "Verifying system files... " + std::to_string(percent) + "%" + JOIN +
               clock;
    }
    return std::string("Step 2 of 2") + JOIN + "Running sfc /scannow, this can take several minutes" + JOIN + clock;
}

StatusCounts count_statuses(const std::vector<Check>& checks) {
    StatusCounts counts;
    for (const Check& check : checks) {
        if (check.status == Status::Ok) ++counts.ok;
        if (check.status == Status::Warning) ++counts.warning;
        if (check.status == Status::Critical) ++counts.critical;
    }
    return counts;
}

Status overall_status(const StatusCounts& counts) {
    if (counts.critical > 0) return Status::Critical;
    if (counts.warning > 0) return Status::Warning;
    return Status::Ok;
}

std::string result_title(const StatusCounts& counts) {
    if (overall_status(counts) == Status::Ok) return "Your PC looks healthy";
    const int issues = counts.issues();
    return std::to_string(issues) + (issues == 1 ? " thing needs attention" : " things need attention");
}

std::vector<ResultPill> result_pills(const StatusCounts& counts) {
    return {{std::to_string(counts.ok) + " passed", Status::Ok, counts.ok > 0},
            {std::to_string(counts.warning) + " warning" + (counts.warning == 1 ? "" : "s"), Status::Warning,
             counts.warning > 0},
            {std::to_string(counts.critical) + " critical", Status::Critical, counts.critical > 0}};
}

std::string result_meta(const std::string& scanned_at, double duration_s,
                        const std::optional<diagnostics::SystemInfo>& info) {
    std::string meta = "Scanned " + scanned_at + JOIN + "took " + diagnostics::clock_text(duration_s);
    if (info) meta += JOIN + info->os_name + " " + info->os_version + JOIN + info->hostname;
    return meta;
}

std::vector<CheckGroup> group_checks(const std::vector<Check>& checks) {
    CheckGroup attention{"Needs attention", {}};
    CheckGroup good{"All good", {}};
    for (Status status : {Status::Critical, Status::Warning}) {
        for (const Check& check : checks) {
            if (check.status == status) attention.checks.push_back(check);
        }
    }
    for (const Check& check : checks) {
        if (check.status == Status::Ok) good.checks.push_back(check);
    }
    std::vector<CheckGroup> groups;
    if (!attention.checks.empty()) groups.push_back(std::move(attention));
    if (!good.checks.empty()) groups.push_back(std::move(good));
    return groups;
}

int action_button_width(const std::string& label) {
    return std::max(110, 8 * static_cast<int>(characters(label)) + 24);
}

std::string status_pill_text(Status status) {
    switch (status) {
        case Status::Ok: return "OK";
        case Status::Warning: return "WARNING";
        case Status::Critical: return "CRITICAL";
    }
    return "OK";
}

}  // namespace quarvel::pages
