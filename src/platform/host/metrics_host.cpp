// Readings of a Linux host from /proc and /sys. The memory clean-up calls are
// Windows' own and do nothing here.

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/metrics.h"
#include "platform/native.h"
#include "platform/text.h"

namespace quarvel::platform {

namespace {

namespace fs = std::filesystem;

class ProcStatSampler final : public CpuSampler {
public:
    ProcStatSampler() { read(idle_, total_); }

    double since_last() override {
        std::uint64_t idle = 0, total = 0;
        if (!read(idle, total)) return 0.0;
        const std::uint64_t idle_delta = idle - idle_, total_delta = total - total_;
        idle_ = idle;
        total_ = total;
        if (total_delta == 0 || idle_delta > total_delta) return 0.0;
        return 100.0 * static_cast<double>(total_delta - idle_delta) / static_cast<double>(total_delta);
    }

private:
    // "cpu  user nice system idle iowait irq softirq steal ..."
    static bool read(std::uint64_t& idle, std::uint64_t& total) {
        std::ifstream stat("/proc/stat");
        std::string label;
        if (!(stat >> label) || label != "cpu") return false;
        idle = total = 0;
        std::uint64_t value = 0;
        for (int field = 0; field < 8 && stat >> value; ++field) {
            total += value;
            if (field == 3 || field == 4) idle += value;
        }
        return total > 0;
    }

    std::uint64_t idle_ = 0;
    std::uint64_t total_ = 0;
};

std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string cpu_model() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("model name")) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    return "";
}

int physical_cores() {
    std::set<std::pair<std::string, std::string>> cores;  // (package, core)
    std::error_code error;
    for (fs::directory_iterator it("/sys/devices/system/cpu", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("cpu") || name.size() < 4 || !is_ascii_digit(name[3])) continue;
        const fs::path topology = it->path() / "topology";
        cores.emplace(first_line(topology / "physical_package_id"), first_line(topology / "core_id"));
    }
    return static_cast<int>(cores.size());
}

class ProcMetrics final : public Metrics {
public:
    std::unique_ptr<CpuSampler> cpu_sampler() override { return std::make_unique<ProcStatSampler>(); }

    std::optional<MemoryStatus> memory() override {
        std::ifstream info("/proc/meminfo");
        std::uint64_t total = 0, available = 0;
        std::string name;
        std::uint64_t kib = 0;
        std::string unit;
        while (info >> name >> kib) {
            std::getline(info, unit);
            if (name == "MemTotal:") total = kib * 1024;
            if (name == "MemAvailable:") available = kib * 1024;
        }
        if (total == 0 || available > total) return std::nullopt;
        MemoryStatus memory{total, available, total - available, 0.0};
        memory.percent = 100.0 * static_cast<double>(memory.used) / static_cast<double>(total);
        return memory;
    }

    CoreCounts cores() override {
        return {physical_cores(), static_cast<int>(std::thread::hardware_concurrency())};
    }

    std::vector<Partition> partitions() override {
        std::vector<Partition> found;
        std::ifstream mounts("/proc/mounts");
        std::set<std::string> devices;
        for (std::string line; std::getline(mounts, line);) {
            std::istringstream fields(line);
            std::string device, mountpoint;
            fields >> device >> mountpoint;
            // Block devices only: proc, tmpfs, overlay and the like are not partitions.
            if (!device.starts_with("/dev/") || device.starts_with("/dev/loop")) continue;
            if (!devices.insert(device).second) continue;
            found.push_back({device, mountpoint});
        }
        return found;
    }

    std::optional<DiskUsage> disk_usage(const std::string& mountpoint) override {
        struct statvfs stat{};
        if (statvfs(mountpoint.c_str(), &stat) != 0 || stat.f_blocks == 0) return std::nullopt;
        DiskUsage usage;
        usage.total = static_cast<std::uint64_t>(stat.f_blocks) * stat.f_frsize;
        usage.free = static_cast<std::uint64_t>(stat.f_bfree) * stat.f_frsize;
        usage.percent = 100.0 * static_cast<double>(usage.total - usage.free) / static_cast<double>(usage.total);
        return usage;
    }

    std::vector<std::uint32_t> process_ids() override {
        std::vector<std::uint32_t> ids;
        std::error_code error;
        for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            ids.push_back(static_cast<std::uint32_t>(std::stoul(name)));
        }
        return ids;
    }

    OsIdentity os_identity() override {
        OsIdentity identity;
        struct utsname names{};
        if (uname(&names) == 0) {
            identity.os_name = names.sysname;
            identity.os_version = names.release;
            identity.architecture = names.machine;
            identity.hostname = names.nodename;
        }
        identity.cpu_name = cpu_model();
        return identity;
    }

    std::optional<std::chrono::system_clock::time_point> boot_time() override {
        std::ifstream stat("/proc/stat");
        for (std::string line; std::getline(stat, line);) {
            if (line.starts_with("btime ")) {
                return std::chrono::system_clock::time_point(std::chrono::seconds(std::stoll(line.substr(6))));
            }
        }
        return std::nullopt;
    }

    std::optional<Battery> battery() override {
        std::error_code error;
        for (fs::directory_iterator it("/sys/class/power_supply", error), end; !error && it != end;
             it.increment(error)) {
            if (first_line(it->path() / "type") != "Battery") continue;
            const std::string capacity = first_line(it->path() / "capacity");
            if (capacity.empty() || capacity.find_first_not_of("0123456789") != std::string::npos) continue;
            Battery battery;
            battery.percent = std::stoi(capacity);
            battery.plugged = first_line(it->path() / "status") != "Discharging";
            return battery;
        }
        return std::nullopt;
    }

    std::vector<NetInterface> interfaces() override {
        std::vector<NetInterface> found;
        std::ifstream dev("/proc/net/dev");
        std::string line;
        std::getline(dev, line);
        std::getline(dev, line);  // two header lines
        while (std::getline(dev, line)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            NetInterface entry;
            entry.alias = line.substr(0, colon);
            entry.alias.erase(0, entry.alias.find_first_not_of(' '));
            // received: bytes packets errs drop fifo frame compressed multicast; then sent: bytes ...
            std::istringstream fields(line.substr(colon + 1));
            std::uint64_t value = 0;
            for (int field = 0; field < 9 && fields >> value; ++field) {
                if (field == 0) entry.bytes_received = value;
                if (field == 8) entry.bytes_sent = value;
            }
            const fs::path sys = fs::path("/sys/class/net") / entry.alias;
            entry.loopback = first_line(sys / "type") == "772";  // ARPHRD_LOOPBACK
            const std::string state = first_line(sys / "operstate");
            entry.up = state == "up" || (entry.loopback && state == "unknown");
            found.push_back(std::move(entry));
        }
        return found;
    }

    bool trim_working_set(std::uint32_t) override { return false; }
    bool purge_standby_list() override { return false; }
};

}  // namespace

std::shared_ptr<Metrics> make_native_metrics() { return std::make_shared<ProcMetrics>(); }

}  // namespace quarvel::platform
