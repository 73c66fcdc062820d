#include "platform/sim/sim_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/sim/sim_tool_text.h"

namespace quarvel::platform::sim {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr std::uint64_t GIB = 1ULL << 30;
constexpr std::uint64_t MIB = 1ULL << 20;
constexpr double RECLAIM_FADE_SECONDS = 90.0;

ordered_json& metrics_state(SimPc& pc) {
    ordered_json& state = pc.state()["metrics"];
    if (!state.is_object()) state = ordered_json::object();
    return state;
}

double seconds_of(std::chrono::system_clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// Loads that wander like a desktop's: a slow swell with a quicker flutter on top.
double moving_cpu(double t) {
    return std::clamp(22.0 + 12.0 * std::sin(t / 9.0) + 7.0 * std::sin(t / 2.3 + 1.0) + 4.0 * std::sin(t * 1.7),
                      2.0, 98.0);
}

// What an interface moved in `seconds` at `rate` bytes a second on average: the pace
// wanders from second to second, as real traffic does, but a counter never goes back.
std::uint64_t moved_bytes(double rate, double seconds, double phase) {
    const auto pace = [phase](double s) { return s - 2.0 * std::cos(s / 3.7 + phase) + 0.4 * std::sin(s / 1.3); };
    return static_cast<std::uint64_t>(rate * (pace(seconds) - pace(0.0)));
}

double moving_memory(double t) { return 47.0 + 4.0 * std::sin(t / 40.0) + 1.5 * std::sin(t / 7.0); }
double moving_gpu(double t) {
    return std::clamp(35.0 + 25.0 * std::sin(t / 11.0) + 8.0 * std::sin(t / 3.1 + 2.0), 0.0, 100.0);
}

// What the clean-up freed, fading back into use as programs touch their memory again.
double reclaimed_now(const ordered_json& state, double t) {
    const double reclaimed = state.value("reclaimed", 0.0);
    const double age = std::max(0.0, t - state.value("reclaimed_at", t));
    return reclaimed * std::max(0.0, 1.0 - age / RECLAIM_FADE_SECONDS);
}

void reclaim(SimPc& pc, std::uint64_t bytes, double t) {
    ordered_json& state = metrics_state(pc);
    state["reclaimed"] = reclaimed_now(state, t) + static_cast<double>(bytes);
    state["reclaimed_at"] = t;
    pc.changed();
}

class SimCpuSampler final : public CpuSampler {
public:
    SimCpuSampler(std::shared_ptr<SimPc> pc, std::shared_ptr<Clock> clock)
        : pc_(std::move(pc)), clock_(std::move(clock)) {}

    double since_last() override {
        std::lock_guard guard(pc_->lock());
        const ordered_json& state = metrics_state(*pc_);
        if (state.contains("cpu_percent")) return state["cpu_percent"].get<double>();
        return moving_cpu(seconds_of(clock_->now()));
    }

private:
    std::shared_ptr<SimPc> pc_;
    std::shared_ptr<Clock> clock_;
};

class SimMetrics final : public Metrics {
public:
    SimMetrics(std::shared_ptr<SimPc> pc, std::shared_ptr<Clock> clock)
        : pc_(std::move(pc)), clock_(std::move(clock)) {}

    std::unique_ptr<CpuSampler> cpu_sampler() override { return std::make_unique<SimCpuSampler>(pc_, clock_); }

    std::optional<MemoryStatus> memory() override {
        std::lock_guard guard(pc_->lock());
        const ordered_json& state = metrics_state(*pc_);
        const std::uint64_t total = state.value("memory_total", std::uint64_t{0});
        if (total == 0) return std::nullopt;
        const double t = now();
        const double pinned = state.contains("memory_percent") ? state["memory_percent"].get<double>() : -1.0;
        const double percent = pinned >= 0 ? pinned : moving_memory(t);
        const double busy = static_cast<double>(total) * percent / 100.0 - reclaimed_now(state, t);
        MemoryStatus memory;
        memory.total = total;
        memory.used = static_cast<std::uint64_t>(std::clamp(busy, 0.0, static_cast<double>(total)));
        memory.available = total - memory.used;
        memory.percent = 100.0 * static_cast<double>(memory.used) / static_cast<double>(total);
        return memory;
    }

    CoreCounts cores() override {
        std::lock_guard guard(pc_->lock());
        const ordered_json& state = metrics_state(*pc_);
        return {state.value("physical_cores", 0), state.value("logical_cores", 0)};
    }

    std::vector<Partition> partitions() override {
        std::lock_guard guard(pc_->lock());
        std::vector<Partition> found;
        for (const auto& p : metrics_state(*pc_).value("partitions", ordered_json::array())) {
            const std::string device = p.value("device", "");
            found.push_back({device, device});
        }
        return found;
    }

    std::optional<DiskUsage> disk_usage(const std::string& mountpoint) override {
        std::lock_guard guard(pc_->lock());
        for (const auto& p : metrics_state(*pc_).value("partitions", ordered_json::array())) {
            if (ascii_lower(p.value("device", "")) != ascii_lower(mountpoint)) continue;
            const std::uint64_t total = p.value("total", std::uint64_t{0});
            if (p.value("unreadable", false) || total == 0) return std::nullopt;
            DiskUsage usage;
            usage.total = total;
            usage.free = std::min(total, p.value("free", std::uint64_t{0}));
            usage.percent = 100.0 * static_cast<double>(total - usage.free) / static_cast<double>(total);
            return usage;
        }
        return std::nullopt;
    }

    std::vector<std::uint32_t> process_ids() override {
        std::lock_guard guard(pc_->lock());
        std::vector<std::uint32_t> ids{0, 4};
        for (const auto& process : pc_->state().value("processes", ordered_json::array())) {
            const auto pid = process.value("pid", std::uint32_t{0});
            if (pid != 0 && pid != 4) ids.push_back(pid);
        }
        return ids;
    }

    OsIdentity os_identity() override {
        std::lock_guard guard(pc_->lock());
        const ordered_json& state = metrics_state(*pc_);
        const auto build = pc_->value(Hive::HKLM, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)", "CurrentBuild");
        const auto name = pc_->value(Hive::HKLM, R"(SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName)",
                                     "ComputerName");
        auto text = [](const std::optional<RegEntry>& entry) {
            const std::string* value = entry ? std::get_if<std::string>(&entry->value) : nullptr;
            return value ? *value : std::string();
        };
        return {"Windows", "10.0." + text(build), "AMD64", state.value("cpu_name", ""), text(name)};
    }

    std::optional<std::chrono::system_clock::time_point> boot_time() override {
        return std::chrono::system_clock::time_point(std::chrono::seconds(boot_seconds()));
    }

    std::optional<Battery> battery() override {
        std::lock_guard guard(pc_->lock());
        const ordered_json& state = metrics_state(*pc_);
        if (!state.contains("battery")) return std::nullopt;
        Battery battery;
        battery.percent = state["battery"].value("percent", 0);
        battery.plugged = state["battery"].value("plugged", true);
        return battery;
    }

    std::vector<NetInterface> interfaces() override {
        std::lock_guard guard(pc_->lock());
        std::vector<NetInterface> found;
        const double t = now();
        const double since_boot = std::max(0.0, t - static_cast<double>(boot_seconds()));
        for (const auto& i : metrics_state(*pc_).value("interfaces", ordered_json::array())) {
            NetInterface entry;
            entry.alias = i.value("alias", "");
            entry.up = i.value("up", false);
            entry.loopback = i.value("loopback", false);
            // Traffic keeps flowing over an interface that is up, the download side faster.
            const double rate = entry.up ? i.value("rate", 0.0) : 0.0;
            entry.bytes_sent = i.value("sent", std::uint64_t{0}) + moved_bytes(rate * 0.2, since_boot, 2.0);
            entry.bytes_received = i.value("received", std::uint64_t{0}) + moved_bytes(rate, since_boot, 0.0);
            found.push_back(std::move(entry));
        }
        return found;
    }

    bool trim_working_set(std::uint32_t pid) override {
        std::lock_guard guard(pc_->lock());
        for (const auto& process : pc_->state().value("processes", ordered_json::array())) {
            if (process.value("pid", std::uint32_t{0}) != pid) continue;
            // A process of SYSTEM does not open for a user's program.
            if (process.value("protected", false) && !pc_->elevated()) return false;
            reclaim(*pc_, (24 + pid % 7 * 16) * MIB, now());
            return true;
        }
        return false;
    }

    bool purge_standby_list() override {
        std::lock_guard guard(pc_->lock());
        if (!pc_->elevated()) return false;
        reclaim(*pc_, 3 * GIB / 2, now());
        return true;
    }

private:
    double now() const { return seconds_of(clock_->now()); }

    std::int64_t boot_seconds() {
        std::lock_guard guard(pc_->lock());
        ordered_json& state = metrics_state(*pc_);
        if (!state.contains("boot")) {
            // Switched on a few days ago, as a gaming PC that sleeps overnight is.
            state["boot"] = static_cast<std::int64_t>(now()) - (3 * 24 + 5) * 3600 - 17 * 60;
            pc_->changed();
        }
        return state["boot"].get<std::int64_t>();
    }

    std::shared_ptr<SimPc> pc_;
    std::shared_ptr<Clock> clock_;
};

// ---------------------------------------------------------------- tools

std::optional<CommandAnswer> nvidia_smi(const Args& args) {
    const Args query{"--query-gpu=utilization.gpu", "--format=csv,noheader,nounits"};
    if (!std::equal(args.begin() + 1, args.end(), query.begin(), query.end())) return std::nullopt;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    char line[16];
    std::snprintf(line, sizeof line, "%d\n", static_cast<int>(std::lround(moving_gpu(t))));
    return CommandAnswer{0, line, ""};
}

// Windows' console tools write UTF-16 when their output is a pipe, with a BOM first.
std::string utf16le(std::string_view ascii) {
    std::string bytes;
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// The verification counts up in uneven steps over the scan's time, as sfc's does.
std::optional<CommandAnswer> sfc(SimPc& pc, const Args& args) {
    if (args.size() != 2 || ascii_lower(args[1]) != "/scannow") return std::nullopt;
    if (!pc.elevated()) {
        return CommandAnswer{
            1, "\xFF\xFE" + utf16le("\r\nYou must be an administrator running a console session in order to\r\nuse "
                                    "the sfc utility.\r\n"),
            ""};
    }
    const std::chrono::milliseconds length{[&] {
        std::lock_guard guard(pc.lock());
        return metrics_state(pc).value("sfc_ms", 20'000);
    }()};
    constexpr int STEPS[] = {1, 3, 6, 9, 14, 18, 23, 27, 31, 36, 41, 45, 49, 54, 58, 63, 67, 72, 76, 81, 85, 90, 94, 98, 100};
    const auto step_time = length / (std::size(STEPS) + 1);
    const std::string opening = "\xFF\xFE" + utf16le("\r\nBeginning system scan.  This process will take some time."
                                                     "\r\n\r\nBeginning verification phase of system scan.\r\n");
    CommandAnswer answer;
    // The pipe hands the opening over in two reads, the first ending inside a character.
    answer.pieces.push_back({step_time, opening.substr(0, 41)});
    answer.pieces.push_back({std::chrono::milliseconds(0), opening.substr(41)});
    for (int percent : STEPS) {
        answer.pieces.push_back({step_time, utf16le("\rVerification " + std::to_string(percent) + "% complete.")});
    }
    answer.out = utf16le("\r\n\r\nWindows Resource Protection did not find any integrity violations.\r\n");
    return answer;
}

}  // namespace

void seed_metrics_machine(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    ordered_json& state = metrics_state(pc);
    state["cpu_name"] = "AMD Ryzen 7 7800X3D 8-Core Processor";
    state["physical_cores"] = 8;
    state["logical_cores"] = 16;
    state["memory_total"] = 32 * GIB;
    state["partitions"] = {
        {{"device", "C:\\"}, {"total", 999'573'983'232ULL}, {"free", 412'316'860'416ULL}},
        {{"device", "D:\\"}, {"total", 2'000'381'014'016ULL}, {"free", 734'003'200'000ULL}},
        // The empty optical drive: listed, but it cannot be read.
        {{"device", "E:\\"}, {"unreadable", true}},
    };
    state["interfaces"] = {
        {{"alias", "Ethernet"}, {"up", true}, {"loopback", false}, {"sent", 1'204'519'337ULL},
         {"received", 18'734'220'118ULL}, {"rate", 180'000.0}},
        {{"alias", "Wi-Fi"}, {"up", false}, {"loopback", false}, {"sent", 0}, {"received", 0}},
        {{"alias", "Loopback Pseudo-Interface 1"}, {"up", true}, {"loopback", true}, {"sent", 0}, {"received", 0}},
    };
    pc.changed();
    // `systeminfo` is there, as on every Windows.
    std::error_code ignored;
    std::filesystem::create_directories(pc.folder(KnownFolder::System32), ignored);
    std::ofstream(pc.folder(KnownFolder::System32) / "systeminfo.exe", std::ios::binary).close();
}

void teach_metrics_tools(SimPc& pc) {
    pc.handle("nvidia-smi", nvidia_smi);
    pc.handle("sfc", [&pc](const Args& args) { return sfc(pc, args); });
}

std::shared_ptr<Metrics> make_sim_metrics(std::shared_ptr<SimPc> pc, std::shared_ptr<Clock> clock) {
    return std::make_shared<SimMetrics>(std::move(pc), std::move(clock));
}

// ---------------------------------------------------------------- for tests

void pin_cpu_percent(SimPc& pc, std::optional<double> percent) {
    std::lock_guard guard(pc.lock());
    if (percent) {
        metrics_state(pc)["cpu_percent"] = *percent;
    } else {
        metrics_state(pc).erase("cpu_percent");
    }
    pc.changed();
}

void pin_memory(SimPc& pc, std::uint64_t total, std::optional<double> percent) {
    std::lock_guard guard(pc.lock());
    ordered_json& state = metrics_state(pc);
    state["memory_total"] = total;
    if (percent) {
        state["memory_percent"] = *percent;
    } else {
        state.erase("memory_percent");
    }
    pc.changed();
}

void set_partitions(SimPc& pc, const std::vector<SimPartition>& partitions) {
    std::lock_guard guard(pc.lock());
    ordered_json list = ordered_json::array();
    for (const auto& p : partitions) {
        if (p.unreadable) {
            list.push_back({{"device", p.device}, {"unreadable", true}});
        } else {
            list.push_back({{"device", p.device}, {"total", p.total}, {"free", p.free}});
        }
    }
    metrics_state(pc)["partitions"] = std::move(list);
    pc.changed();
}

void set_boot_time(SimPc& pc, std::chrono::system_clock::time_point boot) {
    std::lock_guard guard(pc.lock());
    metrics_state(pc)["boot"] =
        std::chrono::duration_cast<std::chrono::seconds>(boot.time_since_epoch()).count();
    pc.changed();
}

void set_interfaces(SimPc& pc, const std::vector<NetInterface>& interfaces) {
    std::lock_guard guard(pc.lock());
    ordered_json list = ordered_json::array();
    for (const auto& i : interfaces) {
        list.push_back({{"alias", i.alias}, {"up", i.up}, {"loopback", i.loopback}, {"sent", i.bytes_sent},
                        {"received", i.bytes_received}});
    }
    metrics_state(pc)["interfaces"] = std::move(list);
    pc.changed();
}

void set_sfc_length(SimPc& pc, std::chrono::milliseconds length) {
    std::lock_guard guard(pc.lock());
    metrics_state(pc)["sfc_ms"] = length.count();
    pc.changed();
}

std::uint64_t reclaimed_bytes(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    return static_cast<std::uint64_t>(metrics_state(pc).value("reclaimed", 0.0));
}

}  // namespace quarvel::platform::sim
