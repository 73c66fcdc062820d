// A stand-in for NVIDIA's nvapi64.dll for the Windows tests under Wine, copied into
// the prefix's System32: its one export hands out the driver-settings functions by
// their identifiers, over a base profile kept in memory. It reads and writes the
// setting record at the byte offsets of NVIDIA's published layout, never through a
// structure of its own, so a record the program lays out differently fails here.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>

namespace {

using Status = int;
constexpr Status OK = 0;
constexpr Status INVALID_POINTER = -14;
constexpr Status INVALID_HANDLE = -8;
constexpr Status INCOMPATIBLE_STRUCT_VERSION = -9;
constexpr Status ARGUMENT_EXCEED_MAX_SIZE = -116;
constexpr Status SETTING_NOT_FOUND = -160;

constexpr std::uint32_t RECORD_VERSION = 0x13020;  // 12320 bytes, structure version 1
constexpr std::size_t NAME_AT = 4;
constexpr std::size_t ID_AT = 4100;
constexpr std::size_t TYPE_AT = 4104;
constexpr std::size_t CURRENT_AT = 8220;
constexpr std::uint32_t NAME_UNITS = 2048;

struct Setting {
    std::uint32_t id;
    const wchar_t* name;
    std::uint32_t default_value;
};
constexpr Setting SETTINGS[] = {
    {0x00A879CF, L"Vertical Sync", 0x60925292},
    {0x1034CB89, L"NVIDIA Predefined FXAA Usage", 1},
    {0x20C1221E, L"Threaded optimization", 0},
    {0x1074C972, L"Enable FXAA", 0},
};

std::map<std::uint32_t, std::uint32_t> own_values;  // the base profile's own settings
char session_token;
char profile_token;
void* const SESSION = &session_token;
void* const PROFILE = &profile_token;

const Setting* find(std::uint32_t id) {
    for (const Setting& setting : SETTINGS) {
        if (setting.id == id) return &setting;
    }
    return nullptr;
}

std::uint32_t read_u32(const void* record, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, static_cast<const char*>(record) + at, sizeof value);
    return value;
}

void write_u32(void* record, std::size_t at, std::uint32_t value) {
    std::memcpy(static_cast<char*>(record) + at, &value, sizeof value);
}

void write_name(void* units, const wchar_t* name) {
    std::uint16_t* out = static_cast<std::uint16_t*>(units);
    std::uint32_t i = 0;
    for (; name[i] && i + 1 < NAME_UNITS; ++i) out[i] = static_cast<std::uint16_t>(name[i]);
    out[i] = 0;
}

bool session_and_profile(void* session, void* profile) { return session == SESSION && profile == PROFILE; }

Status Initialize() { return OK; }
Status CreateSession(void** session) {
    if (!session) return INVALID_POINTER;
    *session = SESSION;
    return OK;
}
Status DestroySession(void* session) { return session == SESSION ? OK : INVALID_HANDLE; }
Status LoadSettings(void* session) { return session == SESSION ? OK : INVALID_HANDLE; }
Status SaveSettings(void* session) { return session == SESSION ? OK : INVALID_HANDLE; }
Status GetBaseProfile(void* session, void** profile) {
    if (session != SESSION) return INVALID_HANDLE;
    if (!profile) return INVALID_POINTER;
    *profile = PROFILE;
    return OK;
}

Status SetSetting(void* session, void* profile, void* record) {
    if (!session_and_profile(session, profile)) return INVALID_HANDLE;
    if (!record) return INVALID_POINTER;
    if (read_u32(record, 0) != RECORD_VERSION || read_u32(record, TYPE_AT) != 0) return INCOMPATIBLE_STRUCT_VERSION;
    const std::uint32_t id = read_u32(record, ID_AT);
    if (!find(id)) return SETTING_NOT_FOUND;
    own_values[id] = read_u32(record, CURRENT_AT);
    return OK;
}

Status GetSetting(void* session, void* profile, std::uint32_t id, void* record) {
    if (!session_and_profile(session, profile)) return INVALID_HANDLE;
    if (!record) return INVALID_POINTER;
    if (read_u32(record, 0) != RECORD_VERSION) return INCOMPATIBLE_STRUCT_VERSION;
    const Setting* setting = find(id);
    if (!setting) return SETTING_NOT_FOUND;
    const auto own = own_values.find(id);
    write_name(static_cast<char*>(record) + NAME_AT, setting->name);
    write_u32(record, ID_AT, id);
    write_u32(record, CURRENT_AT, own != own_values.end() ? own->second : setting->default_value);
    return OK;
}

Status RestoreProfileDefaultSetting(void* session, void* profile, std::uint32_t id) {
    if (!session_and_profile(session, profile)) return INVALID_HANDLE;
    return find(id) && own_values.erase(id) ? OK : SETTING_NOT_FOUND;
}

Status EnumAvailableSettingIds(std::uint32_t* ids, std::uint32_t* count) {
    if (!ids || !count) return INVALID_POINTER;
    constexpr std::uint32_t available = sizeof SETTINGS / sizeof SETTINGS[0];
    if (*count < available) return ARGUMENT_EXCEED_MAX_SIZE;
    for (std::uint32_t i = 0; i < available; ++i) ids[i] = SETTINGS[i].id;
    *count = available;
    return OK;
}

Status GetSettingNameFromId(std::uint32_t id, std::uint16_t (*name)[NAME_UNITS]) {
    if (!name) return INVALID_POINTER;
    const Setting* setting = find(id);
    if (!setting) return SETTING_NOT_FOUND;
    write_name(*name, setting->name);
    return OK;
}

template <class Function>
void* address(Function* function) {
    return reinterpret_cast<void*>(function);
}

}  // namespace

extern "C" __declspec(dllexport) void* nvapi_QueryInterface(unsigned int id) {
    switch (id) {
        case 0x0150E828: return address(Initialize);
        case 0x0694D52E: return address(CreateSession);
        case 0xDAD9CFF8: return address(DestroySession);
        case 0x375DBD6B: return address(LoadSettings);
        case 0xFCBC7E14: return address(SaveSettings);
        case 0xDA8466A0: return address(GetBaseProfile);
        case 0x577DD202: return address(SetSetting);
        case 0x73BF8338: return address(GetSetting);
        case 0x53F0381E: return address(RestoreProfileDefaultSetting);
        case 0xF020614A: return address(EnumAvailableSettingIds);
        case 0xD61CBE6E: return address(GetSettingNameFromId);
        default: return nullptr;
    }
}
