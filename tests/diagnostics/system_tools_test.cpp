#include "diagnostics/system_tools.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../small_stack.h"
#include "diagnostics/pc_scan.h"
#include "diagnostics_test_support.h"

namespace quarvel::diagnostics {
namespace {

using platform::sim::CommandAnswer;
using testing::GIB;
using testing::Gamer;
using platform::sim::SimPc;

struct ThresholdCase {
    const char* name;
    ScanResult result;
    Status status;
    const char* detail;
};

TEST(HealthChecks, StatusesFollowTheFigureTheTextShows) {
    const ThresholdCase cases[] = {
        {"memory below the warning", memory_check(74.9), Status::Ok, "74.9% RAM in use"},
        {"memory at the warning", memory_check(75.0), Status::Warning, "75.0% RAM in use"},
        {"memory at critical", memory_check(90.0), Status::Critical, "90.0% RAM in use"},
        // Shown as 90.0, so it is critical, not a warning beside a critical figure.
        {"memory just under critical rounds up", memory_check(89.96), Status::Critical, "90.0% RAM in use"},
        {"memory as read", memory_check(73.4), Status::Ok, "73.4% RAM in use"},
        {"cpu below the warning", cpu_check(69.9), Status::Ok, "69.9% average load"},
        {"cpu at the warning", cpu_check(70.0), Status::Warning, "70.0% average load"},
        {"cpu full", cpu_check(100.0), Status::Critical, "100.0% average load"},
        {"disk below the warning", disk_check("C:\\", 84.9, 120 * GIB), Status::Ok, "120.0 GB free"},
        {"disk at the warning", disk_check("C:\\", 85.0, 30 * GIB), Status::Warning, "Only 30.0 GB free"},
        {"disk at critical", disk_check("C:\\", 95.0, GIB / 2), Status::Critical, "Only 0.5 GB free"},
        {"disk full", disk_check("C:\\", 100.0, 0), Status::Critical, "Only 0.0 GB free"},
        {"systeminfo there", system_tools_check(true), Status::Ok, "Available"},
        {"systeminfo missing", system_tools_check(false), Status::Warning, "Limited on this OS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.status, c.status);
        EXPECT_EQ(c.result.detail, c.detail);
    }
    EXPECT_EQ(disk_check("D:\\", 10, GIB).label, "Disk D:\\");
}

TEST_F(Gamer, TheScanListsMemoryCpuEveryReadableDiskAndTheTools) {
    platform::sim::pin_memory(*pc, 16 * GIB, 73.4);
    platform::sim::pin_cpu_percent(*pc, 91.0);
    platform::sim::set_partitions(*pc, {{"C:\\", 1000 * GIB, 100 * GIB}, {"E:\\", 0, 0, true}, {"F:\\", 100 * GIB, 50 * GIB}});

    const std::vector<ScanResult> expected{
        {"Memory", Status::Ok, "73.4% RAM in use"},
        {"CPU load", Status::Critical, "91.0% average load"},
        {"Disk C:\\", Status::Warning, "Only 100.0 GB free"},
        {"Disk F:\\", Status::Ok, "50.0 GB free"},
        {"System tools", Status::Ok, "Available"},
    };
    EXPECT_EQ(run_pc_scan(), expected);

    std::filesystem::remove(pc->folder(platform::KnownFolder::System32) / "systeminfo.exe");
    EXPECT_EQ(run_pc_scan().back(), (ScanResult{"System tools", Status::Warning, "Limited on this OS"}));
}

TEST_F(Gamer, TheSnapshotRoundsToOneDecimalAndSkipsWhatCannotBeRead) {
    platform::sim::pin_memory(*pc, 16 * GIB, 37.5);
    platform::sim::set_partitions(*pc, {{"C:\\", 1000 * GIB, 250 * GIB}, {"E:\\", 0, 0, true}});
    const SystemInfo info = get_system_info();
    EXPECT_EQ(info.os_name, "Windows");
    EXPECT_EQ(info.os_version, "10.0.22631");
    EXPECT_EQ(info.cpu_name, "AMD Ryzen 7 7800X3D 8-Core Processor");
    EXPECT_EQ(info.cpu_cores_physical, 8);
    EXPECT_EQ(info.cpu_cores_logical, 16);
    EXPECT_DOUBLE_EQ(info.ram_total_gb, 16.0);
    EXPECT_DOUBLE_EQ(info.ram_used_gb, 6.0);
    EXPECT_DOUBLE_EQ(info.ram_percent, 37.5);
    EXPECT_EQ(info.hostname, "BATTLESTATION");
    ASSERT_EQ(info.disks.size(), 1u);
    EXPECT_EQ(info.disks[0].device, "C:\\");
    EXPECT_DOUBLE_EQ(info.disks[0].total_gb, 1000.0);
    EXPECT_DOUBLE_EQ(info.disks[0].used_percent, 75.0);

    {
        std::lock_guard lock(pc->lock());
        pc->state()["metrics"]["cpu_name"] = "";
    }
    EXPECT_EQ(get_system_info().cpu_name, "Unknown CPU");
}

TEST_F(Gamer, TheGpuReadingIsNothingUnlessTheToolPrintsANumber) {
    const platform::Args query{"nvidia-smi", "--query-gpu=utilization.gpu", "--format=csv,noheader,nounits"};
    struct Case {
        const char* name;
        CommandAnswer answer;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"two GPUs: the first one", {0, "37\r\n5\r\n", ""}, 37.0},
        {"an idle GPU is a reading", {0, " 0 \n", ""}, 0.0},
        {"a failing tool", {9, "37\n", ""}, std::nullopt},
        {"no output", {0, "  \n", ""}, std::nullopt},
        {"a placeholder", {0, "[N/A]\n", ""}, std::nullopt},
        {"a hung tool", {0, "", "", true}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc->answer(query, c.answer);
        EXPECT_EQ(get_gpu_usage(), c.expected);
    }
    // The simulated driver's own reading moves, but is always a percentage.
    auto fresh = SimPc::create();
    platform::ScopedSystem own(fresh->system());
    const auto reading = get_gpu_usage();
    ASSERT_TRUE(reading);
    EXPECT_GE(*reading, 0.0);
    EXPECT_LE(*reading, 100.0);
}

TEST(PowerPlans, TheActiveSchemeIsTheFirstGuidWithANameInParentheses) {
    EXPECT_EQ(parse_active_scheme("Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)\n").guid,
              BALANCED_GUID);
    EXPECT_EQ(parse_active_scheme("Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)").name,
              "Balanced");
    const PowerScheme none = parse_active_scheme("Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e\n");
    EXPECT_EQ(none.guid, "");
    EXPECT_EQ(none.name, "");

    EXPECT_TRUE(is_performance_scheme({HIGH_PERF_GUID, "Renamed"}));
    EXPECT_TRUE(is_performance_scheme({"e9a42b02-d5df-448d-aa00-03f14749eb61", "Ultimate Performance"}));
    EXPECT_TRUE(is_performance_scheme({"11111111-2222-3333-4444-555555555555", "Mein High Performance Plan"}));
    EXPECT_FALSE(is_performance_scheme({BALANCED_GUID, "Balanced"}));
}

// Tools print as much as they like: a megabyte of output is read, on a thread
// with a Windows thread's stack, without the reader running out of it.
TEST(ToolOutput, AMegabyteOfOutputIsReadOnASmallStack) {
    const std::string filler(1 << 20, ' ');
    const std::string guid = "381B4222-F694-41F0-9685-FF5BB260DF2E";
    quarvel::testing::run_on_small_stack([&] {
        EXPECT_EQ(parse_active_scheme(guid + filler + "(" + std::string(1 << 20, 'x') + ")").name.size(), 1u << 20);
        EXPECT_EQ(parse_active_scheme(guid + filler + "(Balanced").name, "");
        EXPECT_EQ(parse_active_scheme(std::string(1 << 20, 'a')).guid, "");
        EXPECT_EQ(last_percent("Verification 1" + filler + "% complete."), 1);
        EXPECT_EQ(last_percent(std::string(1 << 20, '9')), std::nullopt);
    });
}

TEST_F(Gamer, SwitchingThePlanGoesToHighPerformanceAndBack) {
    EXPECT_FALSE(is_performance_plan_active());
    EXPECT_EQ(get_active_power_scheme().name, "Balanced");

    EXPECT_EQ(set_performance_plan(true), (Result{true, "High Performance plan active."}));
    EXPECT_TRUE(is_performance_plan_active());
    EXPECT_EQ(get_active_power_scheme().guid, HIGH_PERF_GUID);

    const std::string saver = "a1841308-3541-4fab-bc81-f71556f20b4a";
    EXPECT_EQ(set_performance_plan(false, saver), (Result{true, "Power plan restored."}));
    EXPECT_EQ(get_active_power_scheme().guid, saver);
    ASSERT_TRUE(set_performance_plan(false).ok);
    EXPECT_EQ(get_active_power_scheme().guid, BALANCED_GUID);
}

TEST_F(Gamer, APlanSwitchThatFailsPassesTheToolsWordsUp) {
    pc->set_elevated(false);
    const Result refused = set_performance_plan(true);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("You may not have permission"), std::string::npos) << refused.message;

    pc->answer({"powercfg", "/setactive", BALANCED_GUID}, {1, "", ""});
    EXPECT_EQ(set_performance_plan(false), (Result{false, "Couldn't change the power plan."}));
}

// Memory readings a test scripts, and the trims the clean-up asks for.
class ScriptedMetrics final : public platform::Metrics {
public:
    std::vector<std::uint64_t> available;  // one per reading, the last repeated
    std::vector<std::uint32_t> trimmed;
    bool purge_works = true;

    std::unique_ptr<platform::CpuSampler> cpu_sampler() override { return inner->cpu_sampler(); }
    std::optional<platform::MemoryStatus> memory() override {
        const std::uint64_t now = available[std::min(reads++, available.size() - 1)];
        return platform::MemoryStatus{16 * GIB, now, 16 * GIB - now, 0.0};
    }
    platform::CoreCounts cores() override { return {}; }
    std::vector<platform::Partition> partitions() override { return {}; }
    std::optional<platform::DiskUsage> disk_usage(const std::string&) override { return std::nullopt; }
    std::vector<std::uint32_t> process_ids() override { return {0, 4, 880, 1204}; }
    platform::OsIdentity os_identity() override { return {}; }
    std::optional<std::chrono::system_clock::time_point> boot_time() override { return std::nullopt; }
    std::optional<platform::Battery> battery() override { return std::nullopt; }
    std::vector<platform::NetInterface> interfaces() override { return {}; }
    bool trim_working_set(std::uint32_t pid) override {
        trimmed.push_back(pid);
        return pid != 1204;
    }
    bool purge_standby_list() override { return purge_works; }

    std::shared_ptr<platform::Metrics> inner;
    std::size_t reads = 0;
};

TEST_F(Gamer, TheRamCleanUpTrimsEveryProcessButIdleAndSystemAndReportsWhatItFreed) {
    auto scripted = std::make_shared<ScriptedMetrics>();
    scripted->inner = system->metrics;
    scripted->available = {4 * GIB, 4 * GIB + GIB / 2};
    system->metrics = scripted;
    install();

    RamCleanup cleaned = clean_ram();
    EXPECT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.freed_bytes, GIB / 2);
    EXPECT_EQ(cleaned.message, "Freed 0.5 GB");
    EXPECT_EQ(scripted->trimmed, (std::vector<std::uint32_t>{880, 1204}));

    struct Case {
        const char* name;
        bool elevated;
        bool purge_works;
        const char* message;
    };
    const Case cases[] = {
        {"not elevated: no purge", false, true,
         "Freed 0.0 GB (run Quarvel as administrator to also purge standby RAM)"},
        {"elevated but the purge failed", true, false,
         "Freed 0.0 GB (run Quarvel as administrator to also purge standby RAM)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc->set_elevated(c.elevated);
        scripted->purge_works = c.purge_works;
        // Memory got busier during the pass: nothing freed, never a negative figure.
        scripted->available = {6 * GIB, 5 * GIB};
        scripted->reads = 0;
        cleaned = clean_ram();
        EXPECT_TRUE(cleaned.ok);
        EXPECT_EQ(cleaned.freed_bytes, 0u);
        EXPECT_EQ(cleaned.message, c.message);
    }
}

TEST_F(Gamer, TheRamCleanUpFreesMemoryOnTheSimulatedPc) {
    const RamCleanup cleaned = clean_ram();
    EXPECT_TRUE(cleaned.ok);
    EXPECT_GT(cleaned.freed_bytes, GIB);
    EXPECT_EQ(cleaned.message.find("(run Quarvel"), std::string::npos) << cleaned.message;
}

TEST_F(Gamer, OffWindowsTheSystemActionsAnswerWindowsOnly) {
    system->windows = false;
    install();
    EXPECT_EQ(set_performance_plan(true), (Result{false, "Windows only."}));
    const RamCleanup cleaned = clean_ram();
    EXPECT_FALSE(cleaned.ok);
    EXPECT_EQ(cleaned.freed_bytes, 0u);
    EXPECT_EQ(cleaned.message, "Windows only.");
    EXPECT_EQ(get_active_power_scheme().guid, "");
    EXPECT_FALSE(is_performance_plan_active());
    // What only reads keeps working anywhere.
    EXPECT_FALSE(run_pc_scan().empty());
}

TEST_F(Gamer, TheLiveSampleReadsTheLoadAsItIs) {
    platform::sim::pin_cpu_percent(*pc, 42.04);
    platform::sim::pin_memory(*pc, 16 * GIB, 61.34);
    pc->clear_command_log();
    LiveSampler sampler;
    const LiveMetrics reading = sampler.sample();
    EXPECT_DOUBLE_EQ(reading.cpu_percent, 42.0);
    EXPECT_DOUBLE_EQ(reading.memory_percent, 61.3);
    EXPECT_EQ(pc->command_log().size(), 0u);  // no tool on the chart's tick
}

}  // namespace
}  // namespace quarvel::diagnostics
