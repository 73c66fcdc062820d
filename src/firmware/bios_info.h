#pragma once

// What Windows can see of the machine's firmware and hardware, and the text file the
// details are exported to. Reading blocks for up to BIOS_INFO_TIMEOUT and never fails:
// whatever Windows does not report is simply absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quarvel::firmware {

using platform::Result;

inline constexpr double BIOS_INFO_TIMEOUT = 12;  // seconds

struct BiosInfo {
    std::optional<std::string> cpu_name;
    std::optional<std::string> cpu_platform;  // "AMD Ryzen", "AMD" or "Intel"
    std::optional<std::string> motherboard;   // manufacturer and product
    std::optional<std::int64_t> ram_speed_mhz;
    std::optional<std::string> bios_vendor;
    std::optional<std::string> bios_version;

    // Nothing at all was read.
    bool empty() const;

    friend bool operator==(const BiosInfo&, const BiosInfo&) = default;
};

// One CIM query over the processor, board, firmware and first memory module.
inline constexpr std::string_view BIOS_INFO_SCRIPT =
    "$cpu = Get-CimInstance Win32_Processor | Select-Object -First 1; "
    "$board = Get-CimInstance Win32_BaseBoard | Select-Object -First 1; "
    "$bios = Get-CimInstance Win32_BIOS | Select-Object -First 1; "
    "$mem = Get-CimInstance Win32_PhysicalMemory | Select-Object -First 1; "
    "[PSCustomObject]@{ CpuName = $cpu.Name; CpuManufacturer = $cpu.Manufacturer; "
    "BoardManufacturer = $board.Manufacturer; BoardProduct = $board.Product; RamSpeed = $mem.Speed; "
    "BiosVendor = $bios.Manufacturer; BiosVersion = $bios.SMBIOSBIOSVersion } | ConvertTo-Json -Compress";

// Blocks; the all-none record off Windows or when the query gives nothing usable.
BiosInfo get_bios_info();

// "AMI Compatible" and the like for the firmware makers whose set-up screens share
// their menu names; "Unrecognized Vendor" for any other, "Unknown" without one.
std::string bios_compatibility_label(const std::optional<std::string>& bios_vendor);

// Writes the details as nine lines of UTF-8 text at `path`, replacing what is there,
// dated with the local time. (true, "Exported to <path>") or (false, why not).
Result export_bios_info(const BiosInfo& info, const std::filesystem::path& path);

}  // namespace quarvel::firmware
