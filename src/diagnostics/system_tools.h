#pragma once

// What the diagnostics pages show about the machine, and the two system actions of
// Home's Quick Boost. Everything here blocks its caller (up to the power tool's time
// limit) except LiveSampler::sample, and nothing touches the user interface: pages
// call these on worker threads.

#include <cstdint>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/metrics.h"
#include "platform/result.h"

namespace quarvel::diagnostics {

using platform::Result;

// Sizes shown as "GB" and "MB" are binary.
inline constexpr double BYTES_PER_GB = 1073741824.0;
inline constexpr double BYTES_PER_MB = 1048576.0;

// Windows' own scheme identifiers.
inline constexpr const char* HIGH_PERF_GUID = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr const char* BALANCED_GUID = "381b4222-f694-41f0-9685-ff5bb260df2e";

enum class Status { Ok, Warning, Critical };
// "ok", "warning", "critical".
std::string_view status_word(Status status);

struct DiskEntry {
    std::string device;      // as the OS lists it: "C:\"
    std::string mountpoint;
    double total_gb = 0.0;   // one decimal
    double used_percent = 0.0;
};

struct SystemInfo {
    std::string os_name;
    std::string os_version;
    std::string architecture;
    std::string cpu_name;  // "Unknown CPU" when the platform has no description
    int cpu_cores_physical = 0;
    int cpu_cores_logical = 0;
    double cpu_usage_percent = 0.0;
    double ram_total_gb = 0.0;
    double ram_used_gb = 0.0;
    double ram_percent = 0.0;
    std::vector<DiskEntry> disks;  // partitions whose usage could be read, in the OS's order
    std::string hostname;
};

// One basic health check. Other modules find results by label: "Memory",
// "CPU load", "Disk <device>" and "System tools".
struct ScanResult {
    std::string label;
    Status status = Status::Ok;
    std::string detail;

    friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

struct LiveMetrics {
    double cpu_percent = 0.0;
    double memory_percent = 0.0;
};

// The chart's cheap reading. Its processor figure is the use since this sampler's
// previous reading, so it keeps its own baseline: other readers of the processor
// load neither move it nor are moved by it. The first reading may be 0.
class LiveSampler {
public:
    LiveSampler();
    // Returns at once; any thread.
    LiveMetrics sample();

private:
    std::mutex lock_;
    std::unique_ptr<platform::CpuSampler> cpu_;
};

struct PowerScheme {
    std::string guid;  // lower case; empty when it cannot be read
    std::string name;
};

struct RamCleanup {
    bool ok = false;
    std::uint64_t freed_bytes = 0;
    std::string message;
};

SystemInfo get_system_info();
std::vector<ScanResult> run_pc_scan();
// The first GPU's load from `nvidia-smi`; nothing when there is no reading, which
// is never the same as an idle GPU at 0 %.
std::optional<double> get_gpu_usage();
PowerScheme get_active_power_scheme();
bool is_performance_plan_active();
Result set_performance_plan(bool enable, const std::string& previous_guid = "");
RamCleanup clean_ram();

// Quick Boost: on, the High performance plan and then a RAM clean-up (whose outcome
// does not decide); off, back to the plan it replaced (Balanced when none is known).
struct BoostOutcome {
    bool ok = false;
    std::string message;
    std::string previous_plan;  // when switching on: the plan that was active before
};
BoostOutcome quick_boost(bool enable, const std::string& previous_plan);
// Physical memory free for programs now, in bytes.
std::optional<std::uint64_t> available_memory_bytes();

// ---- the pieces, for the pages and tests
// Rounded half away from zero to one decimal, as every figure here is shown.
double round1(double value);
// The name and GUID of the first "<GUID>  (<name>)" in `powercfg` output.
PowerScheme parse_active_scheme(std::string_view output);
bool is_performance_scheme(const PowerScheme& scheme);
// The rows of the health checks for given readings (percentages one decimal).
ScanResult memory_check(double percent);
ScanResult cpu_check(double percent);
ScanResult disk_check(const std::string& device, double used_percent, std::uint64_t free_bytes);
ScanResult system_tools_check(bool systeminfo_found);

}  // namespace quarvel::diagnostics
