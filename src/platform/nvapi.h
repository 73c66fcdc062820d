#pragma once

// NVIDIA's driver-settings interface (NVAPI, nvapi64.dll) behind the seam. Only the
// NVAPI worker process uses it, so a fault inside the vendor library or a record the
// driver does not expect ends that short-lived child and never the window process.
// Every call answers NVAPI's own signed status; 0 is success.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::platform {

// The functions the worker fetches through nvapi_QueryInterface, by the identifiers
// NVIDIA fixes for them.
enum class NvapiFunction {
    Initialize,
    DRS_CreateSession,
    DRS_DestroySession,
    DRS_LoadSettings,
    DRS_SaveSettings,
    DRS_GetBaseProfile,
    DRS_SetSetting,
    DRS_GetSetting,
    DRS_RestoreProfileDefaultSetting,
    DRS_EnumAvailableSettingIds,
    DRS_GetSettingNameFromId,
};

struct NvapiFunctionId {
    NvapiFunction function;
    const char* name;
    std::uint32_t id;
};

inline constexpr std::array<NvapiFunctionId, 11> NVAPI_HASH{{
    {NvapiFunction::Initialize, "Initialize", 0x0150E828},
    {NvapiFunction::DRS_CreateSession, "DRS_CreateSession", 0x0694D52E},
    {NvapiFunction::DRS_DestroySession, "DRS_DestroySession", 0xDAD9CFF8},
    {NvapiFunction::DRS_LoadSettings, "DRS_LoadSettings", 0x375DBD6B},
    {NvapiFunction::DRS_SaveSettings, "DRS_SaveSettings", 0xFCBC7E14},
    {NvapiFunction::DRS_GetBaseProfile, "DRS_GetBaseProfile", 0xDA8466A0},
    {NvapiFunction::DRS_SetSetting, "DRS_SetSetting", 0x577DD202},
    {NvapiFunction::DRS_GetSetting, "DRS_GetSetting", 0x73BF8338},
    {NvapiFunction::DRS_RestoreProfileDefaultSetting, "DRS_RestoreProfileDefaultSetting", 0x53F0381E},
    {NvapiFunction::DRS_EnumAvailableSettingIds, "DRS_EnumAvailableSettingIds", 0xF020614A},
    {NvapiFunction::DRS_GetSettingNameFromId, "DRS_GetSettingNameFromId", 0xD61CBE6E},
}};

// NVAPI's status words that the program tells apart.
inline constexpr std::int32_t NVAPI_OK = 0;
inline constexpr std::int32_t NVAPI_ERROR = -1;
inline constexpr std::int32_t NVAPI_INVALID_USER_PRIVILEGE = -137;  // the caller is not an administrator
inline constexpr std::int32_t NVAPI_SETTING_NOT_FOUND = -160;       // no such setting (in this profile)

// How many setting identifiers the enumeration and a name buffer hold.
inline constexpr std::uint32_t NVAPI_UNICODE_STRING_MAX = 2048;

// A session or profile handle: opaque, pointer-sized.
using NvapiHandle = std::uintptr_t;

// A DWORD setting as the driver reports it back.
struct NvapiSettingValue {
    std::string name;  // the driver's own name, UTF-8
    std::uint32_t value = 0;
};

class Nvapi {
public:
    virtual ~Nvapi() = default;

    // Loads the library; false when it is not there (no NVIDIA driver).
    virtual bool load() = 0;
    // Whether the loaded library hands out this function.
    virtual bool has(NvapiFunction function) = 0;

    virtual std::int32_t initialize() = 0;
    virtual std::int32_t create_session(NvapiHandle& session) = 0;
    virtual std::int32_t destroy_session(NvapiHandle session) = 0;
    virtual std::int32_t load_settings(NvapiHandle session) = 0;
    virtual std::int32_t save_settings(NvapiHandle session) = 0;
    virtual std::int32_t get_base_profile(NvapiHandle session, NvapiHandle& profile) = 0;
    // Writes a 32-bit value (setting type DWORD) into the profile.
    virtual std::int32_t set_setting(NvapiHandle session, NvapiHandle profile, std::uint32_t setting_id,
                                     std::uint32_t value) = 0;
    virtual std::int32_t get_setting(NvapiHandle session, NvapiHandle profile, std::uint32_t setting_id,
                                     NvapiSettingValue& setting) = 0;
    virtual std::int32_t restore_default(NvapiHandle session, NvapiHandle profile, std::uint32_t setting_id) = 0;
    // At most NVAPI_UNICODE_STRING_MAX identifiers, in the driver's order.
    virtual std::int32_t enum_available_setting_ids(std::vector<std::uint32_t>& ids) = 0;
    virtual std::int32_t setting_name_from_id(std::uint32_t setting_id, std::string& name) = 0;
};

}  // namespace quarvel::platform
