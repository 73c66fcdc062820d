#include "diagnostics/system_tools.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "platform/platform.h"
#include "platform/text.h"
#include "platform/text_scan.h"

namespace quarvel::diagnostics {

namespace {

using namespace std::chrono_literals;

constexpr auto SNAPSHOT_CPU_WINDOW = 300ms;
constexpr auto SCAN_CPU_WINDOW = 500ms;
constexpr double GPU_TIMEOUT_S = 2.0;
constexpr double POWERCFG_TIMEOUT_S = 8.0;
// The idle and System processes: neither can be trimmed.
constexpr std::uint32_t IDLE_PID = 0, SYSTEM_PID = 4;

// The one road to `powercfg`: run_cmd's rule (standard output, else standard
// error, trimmed; ok on exit code 0), and a child that runs out of time is killed.
Result powercfg(const platform::Args& arguments, double timeout = POWERCFG_TIMEOUT_S) {
    platform::Args args{"powercfg"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return platform::run_cmd(args, timeout);
}

Status by_threshold(double value, double warning, double critical) {
    if (value >= critical) return Status::Critical;
    if (value >= warning) return Status::Warning;
    return Status::Ok;
}

double gb(std::uint64_t bytes) { return static_cast<double>(bytes) / BYTES_PER_GB; }

bool systeminfo_found() {
    std::error_code error;
    return std::filesystem::is_regular_file(platform::known_folder(platform::KnownFolder::System32) / "systeminfo.exe",
                                            error);
}

std::optional<double> parse_number(std::string_view text) {
    const std::string trimmed = platform::trim(text);
    if (trimmed.empty()) return std::nullopt;
    double value = 0.0;
    const char* end = trimmed.data() + trimmed.size();
    auto [stop, error] = std::from_chars(trimmed.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::string_view status_word(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::Warning: return "warning";
        case Status::Critical: return "critical";
    }
    return "ok";
}

double round1(double value) { return std::round(value * 10.0) / 10.0; }

// ---------------------------------------------------------------- live sample

LiveSampler::LiveSampler() : cpu_(platform::metrics().cpu_sampler()) {}

LiveMetrics LiveSampler::sample() {
    std::lock_guard guard(lock_);
    LiveMetrics reading;
    reading.cpu_percent = round1(std::clamp(cpu_->since_last(), 0.0, 100.0));
    if (auto memory = platform::metrics().memory()) reading.memory_percent = round1(memory->percent);
    return reading;
}

// ---------------------------------------------------------------- snapshot

SystemInfo get_system_info() {
    platform::Metrics& metrics = platform::metrics();
    SystemInfo info;
    const platform::OsIdentity os = metrics.os_identity();
    info.os_name = os.os_name;
    info.os_version = os.os_version;
    info.architecture = os.architecture;
    info.cpu_name = os.cpu_name.empty() ? "Unknown CPU" : os.cpu_name;
    const platform::CoreCounts cores = metrics.cores();
    info.cpu_cores_physical = cores.physical;
    info.cpu_cores_logical = cores.logical;
    info.cpu_usage_percent = round1(platform::cpu_percent_over(SNAPSHOT_CPU_WINDOW));
    if (auto memory = metrics.memory()) {
        info.ram_total_gb = round1(gb(memory->total));
        info.ram_used_gb = round1(gb(memory->used));
        info.ram_percent = round1(memory->percent);
    }
    info.hostname = os.hostname;
    for (const platform::Partition& partition : metrics.partitions()) {
        auto usage = metrics.disk_usage(partition.mountpoint);
        if (!usage) continue;  // an empty optical drive, a volume without rights
        info.disks.push_back({partition.device, partition.mountpoint, round1(gb(usage->total)), round1(usage->percent)});
    }
    return info;
}

// ---------------------------------------------------------------- health checks

// The status is decided on the figure the detail shows, so 89.95 % never reads
// "90.0% RAM in use" beside an "ok".
ScanResult memory_check(double percent) {
    const double p = round1(percent);
    return {"Memory", by_threshold(p, 75.0, 90.0), platform::fixed_decimals(p, 1) + "% RAM in use"};
}

ScanResult cpu_check(double percent) {
    const double c = round1(percent);
    return {"CPU load", by_threshold(c, 70.0, 90.0), platform::fixed_decimals(c, 1) + "% average load"};
}

ScanResult disk_check(const std::string& device, double used_percent, std::uint64_t free_bytes) {
    const Status status = by_threshold(round1(used_percent), 85.0, 95.0);
    const std::string free = platform::fixed_decimals(round1(gb(free_bytes)), 1) + " GB free";
    return {"Disk " + device, status, status == Status::Ok ? free : "Only " + free};
}

ScanResult system_tools_check(bool found) {
    if (found) return {"System tools", Status::Ok, "Available"};
    return {"System tools", Status::Warning, "Limited on this OS"};
}

std::vector<ScanResult> run_pc_scan() {
    platform::Metrics& metrics = platform::metrics();
    std::vector<ScanResult> results;
    auto memory = metrics.memory();
    results.push_back(memory_check(memory ? memory->percent : 0.0));
    results.push_back(cpu_check(platform::cpu_percent_over(SCAN_CPU_WINDOW)));
    for (const platform::Partition& partition : metrics.partitions()) {
        if (auto usage = metrics.disk_usage(partition.mountpoint)) {
            results.push_back(disk_check(partition.device, usage->percent, usage->free));
        }
    }
    results.push_back(system_tools_check(systeminfo_found()));
    return results;
}

// ---------------------------------------------------------------- GPU

std::optional<double> get_gpu_usage() {
    const platform::CommandOutput output = platform::current().processes->run(
        {"nvidia-smi", "--query-gpu=utilization.gpu", "--format=csv,noheader,nounits"}, GPU_TIMEOUT_S);
    if (!output.started || output.timed_out || output.exit_code != 0) return std::nullopt;
    const std::string text = platform::trim(output.out);
    if (text.empty()) return std::nullopt;
    // One line per GPU; the first is the one the chart shows.
    return parse_number(std::string_view(text).substr(0, text.find('\n')));
}

// ---------------------------------------------------------------- power plan

PowerScheme parse_active_scheme(std::string_view output) {
    // The first GUID followed by a name in brackets.
    for (std::size_t from = 0; from < output.size();) {
        const auto at = platform::find_guid(output.substr(from));
        if (!at) break;
        const std::size_t guid = from + *at;
        platform::TextScan scan(output, guid + platform::GUID_LENGTH);
        scan.skip_spaces();
        if (scan.take("(")) {
            const std::size_t close = output.find(')', scan.position());
            if (close == std::string_view::npos) break;
            return {platform::ascii_lower(std::string(output.substr(guid, platform::GUID_LENGTH))),
                    std::string(output.substr(scan.position(), close - scan.position()))};
        }
        from = guid + 1;
    }
    return {};
}

bool is_performance_scheme(const PowerScheme& scheme) {
    const std::string name = platform::ascii_lower(scheme.name);
    return scheme.guid == HIGH_PERF_GUID || name.find("high performance") != std::string::npos ||
           name.find("ultimate") != std::string::npos;
}

PowerScheme get_active_power_scheme() {
    if (!platform::is_windows()) return {};
    const Result active = powercfg({"/getactivescheme"});
    if (!active.ok) return {};
    return parse_active_scheme(active.message);
}

bool is_performance_plan_active() { return is_performance_scheme(get_active_power_scheme()); }

Result set_performance_plan(bool enable, const std::string& previous_guid) {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    // SCHEME_MIN is Windows' alias for High performance.
    const std::string target = enable ? "SCHEME_MIN" : (previous_guid.empty() ? BALANCED_GUID : previous_guid);
    const Result switched = powercfg({"/setactive", target});
    if (!switched.ok) return {false, switched.message.empty() ? "Couldn't change the power plan." : switched.message};
    return {true, enable ? "High Performance plan active." : "Power plan restored."};
}

// ---------------------------------------------------------------- RAM clean-up

std::optional<std::uint64_t> available_memory_bytes() {
    auto memory = platform::metrics().memory();
    if (!memory) return std::nullopt;
    return memory->available;
}

RamCleanup clean_ram() {
    if (!platform::is_windows()) return {false, 0, platform::WINDOWS_ONLY};
    platform::Metrics& metrics = platform::metrics();
    const std::uint64_t before = available_memory_bytes().value_or(0);
    for (std::uint32_t pid : metrics.process_ids()) {
        if (pid == IDLE_PID || pid == SYSTEM_PID) continue;
        metrics.trim_working_set(pid);  // a process that does not open is skipped without a word
    }
    const bool purged = platform::is_running_as_admin() && metrics.purge_standby_list();
    const std::uint64_t after = available_memory_bytes().value_or(0);
    const std::uint64_t freed = after > before ? after - before : 0;
    std::string message = "Freed " + platform::fixed_decimals(round1(gb(freed)), 1) + " GB";
    if (!purged) message += " (run Quarvel as administrator to also purge standby RAM)";
    return {true, freed, message};
}

BoostOutcome quick_boost(bool enable, const std::string& previous_plan) {
    if (!enable) {
        const Result restored = set_performance_plan(false, previous_plan);
        return {restored.ok, restored.message, ""};
    }
    const std::string before = get_active_power_scheme().guid;
    const Result switched = set_performance_plan(true);
    if (switched.ok) clean_ram();
    return {switched.ok, switched.message, before};
}

}  // namespace quarvel::diagnostics
