#pragma once

// The few firmware-controlled features whose state Windows exposes. Reading blocks for
// up to BIOS_STATES_TIMEOUT and never fails; a feature Windows did not report is
// absent from the map, never guessed.

#include <map>
#include <string>
#include <string_view>

namespace quarvel::firmware {

inline constexpr double BIOS_STATES_TIMEOUT = 15;  // seconds

// State key -> state text ("Enabled", "Disabled", or for xmp "Off (<configured> MHz of
// <rated> MHz)").
using BiosStates = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view STATE_SMT = "smt";
inline constexpr std::string_view STATE_VIRTUALIZATION = "virtualization";
inline constexpr std::string_view STATE_NX = "nx";
inline constexpr std::string_view STATE_XMP = "xmp";

inline constexpr std::string_view BIOS_STATES_SCRIPT =
    "$cpu = Get-CimInstance Win32_Processor | Select-Object -First 1; "
    "$os = Get-CimInstance Win32_OperatingSystem; "
    "$cs = Get-CimInstance Win32_ComputerSystem; "
    "$mem = Get-CimInstance Win32_PhysicalMemory | Select-Object -First 1; "
    "[PSCustomObject]@{ Cores = $cpu.NumberOfCores; Threads = $cpu.NumberOfLogicalProcessors; "
    "VirtFw = $cpu.VirtualizationFirmwareEnabled; Hyperv = $cs.HypervisorPresent; "
    "Dep = $os.DataExecutionPrevention_Available; MemSpeed = $mem.Speed; "
    "MemConfigured = $mem.ConfiguredClockSpeed } | ConvertTo-Json -Compress";

// Blocks; empty off Windows or when the query gives nothing usable.
BiosStates detect_bios_states();

}  // namespace quarvel::firmware
