#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <psapi.h>

#include <bit>
#include <vector>

#include "platform/metrics.h"
#include "platform/native.h"
#include "platform/text.h"
#include "platform/win/system_library.h"
#include "platform/win/unique_handle.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

namespace {

std::uint64_t ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class Win32CpuSampler final : public CpuSampler {
public:
    Win32CpuSampler() { read(idle_, total_); }

    double since_last() override {
        std::uint64_t idle = 0, total = 0;
        if (!read(idle, total)) return 0.0;
        const std::uint64_t idle_delta = idle - idle_;
        const std::uint64_t total_delta = total - total_;
        idle_ = idle;
        total_ = total;
        if (total_delta == 0 || idle_delta > total_delta) return 0.0;
        return 100.0 * static_cast<double>(total_delta - idle_delta) / static_cast<double>(total_delta);
    }

private:
    // The kernel time the system reports includes its idle time.
    static bool read(std::uint64_t& idle, std::uint64_t& total) {
        FILETIME idle_time{}, kernel_time{}, user_time{};
        if (!GetSystemTimes(&idle_time, &kernel_time, &user_time)) return false;
        idle = ticks(idle_time);
        total = ticks(kernel_time) + ticks(user_time);
        return true;
    }

    std::uint64_t idle_ = 0;
    std::uint64_t total_ = 0;
};

std::string architecture_name(WORD architecture) {
    switch (architecture) {
        case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
        case PROCESSOR_ARCHITECTURE_ARM64: return "ARM64";
        case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
        case PROCESSOR_ARCHITECTURE_ARM: return "ARM";
        default: return "";
    }
}

// The version the system really is: GetVersionEx answers what the manifest claims.
std::string os_version() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get_version = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                             : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!get_version || get_version(&info) != 0) return "";
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
           std::to_string(info.dwBuildNumber);
}

std::string processor_description() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return "";
    }
    wchar_t text[256] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS status =
        RegQueryValueExW(key, L"ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return "";
    return trim(narrow(text));
}

std::string host_name() {
    wchar_t name[256] = {};
    DWORD size = static_cast<DWORD>(std::size(name));
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
    return narrow(std::wstring_view(name, size));
}

class Win32Metrics final : public Metrics {
public:
    std::unique_ptr<CpuSampler> cpu_sampler() override { return std::make_unique<Win32CpuSampler>(); }

    std::optional<MemoryStatus> memory() override {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0) return std::nullopt;
        MemoryStatus memory;
        memory.total = status.ullTotalPhys;
        memory.available = status.ullAvailPhys;
        memory.used = memory.total - memory.available;
        memory.percent = 100.0 * static_cast<double>(memory.used) / static_cast<double>(memory.total);
        return memory;
    }

    CoreCounts cores() override {
        CoreCounts counts;
        counts.logical = static_cast<int>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
        DWORD size = 0;
        GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &size);
        if (size == 0) return counts;
        std::vector<std::byte> buffer(size);
        auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
        if (!GetLogicalProcessorInformationEx(RelationProcessorCore, first, &size)) return counts;
        for (DWORD offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + offset);
            if (entry->Size == 0) break;
            if (entry->Relationship == RelationProcessorCore) ++counts.physical;
            offset += entry->Size;
        }
        return counts;
    }

    std::vector<Partition> partitions() override {
        std::vector<Partition> found;
        wchar_t roots[512] = {};
        const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(roots)) - 1, roots);
        if (length == 0 || length >= std::size(roots)) return found;
        for (const wchar_t* root = roots; *root; root += wcslen(root) + 1) {
            // Network shares, RAM disks and unknown roots are not partitions of this PC.
            const UINT type = GetDriveTypeW(root);
            if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE && type != DRIVE_CDROM) continue;
            const std::string name = narrow(root);
            found.push_back({name, name});
        }
        return found;
    }

    std::optional<DiskUsage> disk_usage(const std::string& mountpoint) override {
        ULARGE_INTEGER for_caller{}, total{}, free{};
        // An empty card reader or optical drive would otherwise ask the user to insert a disc.
        DWORD previous = 0;
        SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous);
        const BOOL read = GetDiskFreeSpaceExW(widen(mountpoint).c_str(), &for_caller, &total, &free);
        SetThreadErrorMode(previous, nullptr);
        if (!read || total.QuadPart == 0) return std::nullopt;
        DiskUsage usage;
        usage.total = total.QuadPart;
        usage.free = free.QuadPart;
        usage.percent = 100.0 * static_cast<double>(usage.total - usage.free) / static_cast<double>(usage.total);
        return usage;
    }

    std::vector<std::uint32_t> process_ids() override {
        std::vector<DWORD> ids(1024);
        for (;;) {
            DWORD bytes = 0;
            if (!K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return {};
            const std::size_t count = bytes / sizeof(DWORD);
            // A full buffer may have cut the list short: ask again with room to spare.
            if (count < ids.size()) return {ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count)};
            ids.resize(ids.size() * 2);
        }
    }

    OsIdentity os_identity() override {
        SYSTEM_INFO info{};
        GetNativeSystemInfo(&info);
        return {"Windows", os_version(), architecture_name(info.wProcessorArchitecture), processor_description(),
                host_name()};
    }

    std::optional<std::chrono::system_clock::time_point> boot_time() override {
        const auto up = std::chrono::milliseconds(GetTickCount64());
        return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::system_clock::now() - up);
    }

    std::optional<Battery> battery() override {
        SYSTEM_POWER_STATUS status{};
        if (!GetSystemPowerStatus(&status)) return std::nullopt;
        constexpr BYTE NO_BATTERY = 128, UNKNOWN = 255;
        if (status.BatteryFlag == UNKNOWN || (status.BatteryFlag & NO_BATTERY) || status.BatteryLifePercent > 100) {
            return std::nullopt;
        }
        Battery battery;
        battery.percent = status.BatteryLifePercent;
        battery.plugged = status.ACLineStatus == 1;
        if (status.BatteryLifeTime != static_cast<DWORD>(-1)) battery.left = std::chrono::seconds(status.BatteryLifeTime);
        return battery;
    }

    std::vector<NetInterface> interfaces() override {
        std::vector<NetInterface> found;
        // From iphlpapi.dll in System32 (see system_library.h).
        static const HMODULE library = system_library(L"iphlpapi.dll");
        static const auto get_table = system_function<decltype(&::GetIfTable2)>(library, "GetIfTable2");
        static const auto free_table = system_function<decltype(&::FreeMibTable)>(library, "FreeMibTable");
        MIB_IF_TABLE2* table = nullptr;
        if (!get_table || !free_table || get_table(&table) != NO_ERROR || !table) return found;
        for (ULONG i = 0; i < table->NumEntries; ++i) {
            const MIB_IF_ROW2& row = table->Table[i];
            if (row.InterfaceAndOperStatusFlags.FilterInterface) continue;
            NetInterface entry;
            entry.alias = narrow(row.Alias);
            entry.up = row.OperStatus == IfOperStatusUp;
            entry.loopback = row.Type == IF_TYPE_SOFTWARE_LOOPBACK;
            entry.bytes_sent = row.OutOctets;
            entry.bytes_received = row.InOctets;
            found.push_back(std::move(entry));
        }
        free_table(table);
        return found;
    }

    bool trim_working_set(std::uint32_t pid) override {
        UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_QUOTA, FALSE, pid));
        if (!process) return false;
        return K32EmptyWorkingSet(process.get()) != FALSE;
    }

    bool purge_standby_list() override {
        HANDLE raw_token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw_token)) return false;
        const UniqueHandle token(raw_token);
        LUID luid{};
        if (!LookupPrivilegeValueW(nullptr, L"SeProfileSingleProcessPrivilege", &luid)) return false;
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Luid = luid;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr)) return false;

        // Not in the SDK's import libraries: looked up in ntdll, which every process has loaded.
        using NtSetSystemInformationFn = LONG(WINAPI*)(int, void*, ULONG);
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        auto set_information = ntdll ? reinterpret_cast<NtSetSystemInformationFn>(
                                           reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetSystemInformation")))
                                     : nullptr;
        if (!set_information) return false;
        constexpr int SYSTEM_MEMORY_LIST_INFORMATION = 80;
        std::int32_t command = 4;  // purge the standby list
        return set_information(SYSTEM_MEMORY_LIST_INFORMATION, &command, sizeof command) == 0;
    }
};

}  // namespace

std::shared_ptr<Metrics> make_native_metrics() { return std::make_shared<Win32Metrics>(); }

}  // namespace quarvel::platform
