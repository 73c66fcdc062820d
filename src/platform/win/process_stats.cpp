#include "platform/process_stats.h"

#include <windows.h>
#include <psapi.h>

namespace quarvel::platform {

namespace {

std::uint64_t ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::optional<std::chrono::milliseconds> process_age() {
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return std::nullopt;
    GetSystemTimeAsFileTime(&now);
    if (ticks(now) < ticks(created)) return std::nullopt;
    return std::chrono::milliseconds((ticks(now) - ticks(created)) / 10000);  // 100 ns units
}

std::optional<std::uint64_t> resident_memory_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return std::nullopt;
    return counters.WorkingSetSize;
}

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

}  // namespace quarvel::platform
