#pragma once

// What the machine is made of and how loaded it is right now: processor and memory
// load, partitions, processes, the OS's own names, battery and network interfaces,
// plus the two memory clean-up calls. Readings that fail give nothing (or an empty
// list); none of them raises.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::platform {

// System-wide processor use since this sampler's previous reading, in percent
// (0 to 100), without waiting. Each reader keeps a sampler of its own, so one
// reader's baseline never moves another's. The first reading may be 0.
class CpuSampler {
public:
    virtual ~CpuSampler() = default;
    virtual double since_last() = 0;
};

struct MemoryStatus {
    std::uint64_t total = 0;      // physical memory, bytes
    std::uint64_t available = 0;  // what programs can have without paging, bytes
    std::uint64_t used = 0;       // total - available
    double percent = 0.0;         // used share of total, 0 to 100
};

// 0 where the platform cannot tell.
struct CoreCounts {
    int physical = 0;
    int logical = 0;
};

// A mounted partition as the OS lists it (on Windows the drive root, "C:\").
struct Partition {
    std::string device;
    std::string mountpoint;
};

struct DiskUsage {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    double percent = 0.0;  // used share of total, 0 to 100
};

struct OsIdentity {
    std::string os_name;       // "Windows"
    std::string os_version;    // "10.0.22631"
    std::string architecture;  // "AMD64"
    std::string cpu_name;      // the processor's own description; may be empty
    std::string hostname;
};

struct Battery {
    int percent = 0;                               // charge, 0 to 100
    bool plugged = false;                          // on mains power
    std::optional<std::chrono::seconds> left;      // time left on battery, when known
};

// One network interface of the machine; filter rows of the network stack are not
// interfaces and are never listed.
struct NetInterface {
    std::string alias;  // the name the user sees ("Ethernet", "Wi-Fi")
    bool up = false;
    bool loopback = false;
    std::uint64_t bytes_sent = 0;
    std::uint64_t bytes_received = 0;
};

class Metrics {
public:
    virtual ~Metrics() = default;

    virtual std::unique_ptr<CpuSampler> cpu_sampler() = 0;
    virtual std::optional<MemoryStatus> memory() = 0;
    virtual CoreCounts cores() = 0;
    // Physical partitions only (no pseudo or virtual file systems), in the OS's order.
    virtual std::vector<Partition> partitions() = 0;
    // Nothing when the partition cannot be read (an empty optical drive, no rights).
    virtual std::optional<DiskUsage> disk_usage(const std::string& mountpoint) = 0;
    virtual std::vector<std::uint32_t> process_ids() = 0;
    virtual OsIdentity os_identity() = 0;
    virtual std::optional<std::chrono::system_clock::time_point> boot_time() = 0;
    // Nothing on a machine without a battery.
    virtual std::optional<Battery> battery() = 0;
    virtual std::vector<NetInterface> interfaces() = 0;

    // Memory clean-up. Empties the working set of one process; false when the
    // process cannot be opened for that (or the call fails).
    virtual bool trim_working_set(std::uint32_t pid) = 0;
    // Enables the profiling privilege and asks the memory manager to drop the
    // standby list; true only when the system answered success.
    virtual bool purge_standby_list() = 0;
};

// The installed system's metrics.
Metrics& metrics();

// Processor use over a blocking interval of the seam's clock.
double cpu_percent_over(std::chrono::milliseconds interval);

}  // namespace quarvel::platform
