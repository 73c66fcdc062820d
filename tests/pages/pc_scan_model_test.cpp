#include "pages/pc_scan_model.h"

#include <gtest/gtest.h>

namespace quarvel::pages {
namespace {

using diagnostics::Check;
using diagnostics::Status;

Check check(const char* title, Status status) { return {title, status, "detail", "", std::nullopt, std::nullopt}; }

TEST(PcScanModel, TheSweepIsATriangleBetweenFiveAndThirtyFivePercent) {
    EXPECT_NEAR(sweep_value(0.0), 0.05, 1e-9);
    EXPECT_NEAR(sweep_value(1.5), 0.35, 1e-9);
    EXPECT_NEAR(sweep_value(0.75), 0.20, 1e-9);
    EXPECT_NEAR(sweep_value(3.0), 0.05, 1e-9);
    EXPECT_NEAR(sweep_value(4.5), 0.35, 1e-9);
}

TEST(PcScanModel, TheProgressLinesNameTheStepAndTheClock) {
    EXPECT_EQ(hardware_status_text(), "Step 1 of 2   \xC2\xB7   Checking your hardware...");
    EXPECT_EQ(files_status_text(45, 125.9), "Step 2 of 2   \xC2\xB7   Verifying system files... 45%   \xC2\xB7   02:05");
    EXPECT_EQ(files_status_text(0, 7),
              "Step 2 of 2   \xC2\xB7   Running sfc /scannow, this can take several minutes   \xC2\xB7   00:07");
}

TEST(PcScanModel, OneWarningReadsAsOneThingAndGroupsPutProblemsFirst) {
    std::vector<Check> checks{check("Memory", Status::Ok),        check("CPU", Status::Ok),
                              check("Disk C:\\", Status::Ok),     check("Temporary files", Status::Ok),
                              check("Startup apps", Status::Ok),  check("Uptime", Status::Warning),
                              check("System files", Status::Ok)};
    const StatusCounts counts = count_statuses(checks);
    EXPECT_EQ(result_title(counts), "1 thing needs attention");
    std::vector<std::string> pills;
    for (const auto& each : result_pills(counts)) pills.push_back(each.text + (each.lit ? "" : " (faint)"));
    EXPECT_EQ(pills, (std::vector<std::string>{"6 passed", "1 warning", "0 critical (faint)"}));

    checks[0].status = Status::Critical;
    checks[2].status = Status::Warning;
    const auto groups = group_checks(checks);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].heading, "Needs attention");
    std::vector<std::string> first;
    for (const auto& c : groups[0].checks) first.push_back(c.title);
    EXPECT_EQ(first, (std::vector<std::string>{"Memory", "Disk C:\\", "Uptime"}));
    EXPECT_EQ(groups[1].heading, "All good");
    EXPECT_EQ(result_title(count_statuses(checks)), "3 things need attention");
    EXPECT_EQ(result_pills(count_statuses(checks))[1].text, "2 warnings");

    const std::vector<Check> healthy{check("Memory", Status::Ok)};
    EXPECT_EQ(result_title(count_statuses(healthy)), "Your PC looks healthy");
    EXPECT_EQ(group_checks(healthy).size(), 1u);
}

TEST(PcScanModel, ActionButtonsGrowWithTheirLabel) {
    EXPECT_EQ(action_button_width("Clear temp files"), 152);
    EXPECT_EQ(action_button_width("Open Settings"), 128);
    EXPECT_EQ(action_button_width("Fix & Repair"), 120);
    EXPECT_EQ(action_button_width("Go"), 110);
}

TEST(PcScanModel, TheMetaLineAddsTheSnapshotWhenThereIsOne) {
    EXPECT_EQ(result_meta("18:04", 65, std::nullopt), "Scanned 18:04   \xC2\xB7   took 01:05");
    diagnostics::SystemInfo info;
    info.os_name = "Windows";
    info.os_version = "10.0.22631";
    info.hostname = "BATTLESTATION";
    EXPECT_EQ(result_meta("18:04", 65, info),
              "Scanned 18:04   \xC2\xB7   took 01:05   \xC2\xB7   Windows 10.0.22631   \xC2\xB7   BATTLESTATION");
}

}  // namespace
}  // namespace quarvel::pages
