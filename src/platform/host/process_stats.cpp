#include "platform/process_stats.h"

#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace quarvel::platform {

namespace {

// Field 22 of /proc/self/stat: the start time in clock ticks after boot. The
// command name (field 2) may hold spaces, so counting starts after its ")".
std::optional<double> start_seconds_after_boot() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            long ticks = sysconf(_SC_CLK_TCK);
            if (ticks <= 0) return std::nullopt;
            return std::stod(field) / static_cast<double>(ticks);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::chrono::milliseconds> process_age() {
    auto started = start_seconds_after_boot();
    std::ifstream uptime_file("/proc/uptime");
    double uptime = 0;
    if (!started || !(uptime_file >> uptime) || uptime < *started) return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>((uptime - *started) * 1000.0));
}

std::optional<std::uint64_t> resident_memory_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    if (statm >> size >> resident) return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // Without /proc the peak is the nearest figure the system gives.
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace quarvel::platform
