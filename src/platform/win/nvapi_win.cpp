// NVAPI through nvapi64.dll's one export, nvapi_QueryInterface, which hands out each
// function by its identifier. The types here are our own: the setting record is laid
// out as the driver reads it, and the asserts below hold it to that layout.

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/native.h"
#include "platform/nvapi.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

namespace {

constexpr std::size_t UNICODE_STRING_MAX = NVAPI_UNICODE_STRING_MAX;
constexpr std::size_t BINARY_DATA_MAX = 4096;

using NvString = std::uint16_t[UNICODE_STRING_MAX];

struct NvBinarySetting {
    std::uint32_t valueLength;
    std::uint8_t valueData[BINARY_DATA_MAX];
};

union NvSettingValue {
    std::uint32_t u32Value;
    NvBinarySetting binaryValue;
    NvString wszValue;
};

// NVDRS_SETTING, version 1.
struct NvdrsSetting {
    std::uint32_t version;
    NvString settingName;
    std::uint32_t settingId;
    std::uint32_t settingType;
    std::uint32_t settingLocation;
    std::uint32_t isCurrentPredefined;
    std::uint32_t isPredefinedValid;
    NvSettingValue predefinedValue;
    NvSettingValue currentValue;
};

static_assert(sizeof(NvSettingValue) == 4100);
static_assert(alignof(NvdrsSetting) == 4);
static_assert(offsetof(NvdrsSetting, settingName) == 4);
static_assert(offsetof(NvdrsSetting, settingId) == 4100);
static_assert(offsetof(NvdrsSetting, settingType) == 4104);
static_assert(offsetof(NvdrsSetting, settingLocation) == 4108);
static_assert(offsetof(NvdrsSetting, isCurrentPredefined) == 4112);
static_assert(offsetof(NvdrsSetting, isPredefinedValid) == 4116);
static_assert(offsetof(NvdrsSetting, predefinedValue) == 4120);
static_assert(offsetof(NvdrsSetting, currentValue) == 8220);
static_assert(sizeof(NvdrsSetting) == 12320);

// The record's size with the structure version 1 in the high word.
constexpr std::uint32_t NVDRS_SETTING_VER = static_cast<std::uint32_t>(sizeof(NvdrsSetting)) | (1u << 16);
static_assert(NVDRS_SETTING_VER == 0x13020);
constexpr std::uint32_t NVDRS_DWORD_TYPE = 0;

using Status = std::int32_t;
constexpr Status NVAPI_NO_IMPLEMENTATION = -3;
using QueryInterfaceFn = void* (*)(std::uint32_t);
using InitializeFn = Status (*)();
using SessionOutFn = Status (*)(void** session);
using SessionFn = Status (*)(void* session);
using BaseProfileFn = Status (*)(void* session, void** profile);
using SetSettingFn = Status (*)(void* session, void* profile, NvdrsSetting* setting);
using GetSettingFn = Status (*)(void* session, void* profile, std::uint32_t id, NvdrsSetting* setting);
using RestoreFn = Status (*)(void* session, void* profile, std::uint32_t id);
using EnumIdsFn = Status (*)(std::uint32_t* ids, std::uint32_t* count);
using NameFromIdFn = Status (*)(std::uint32_t id, NvString* name);

void* handle(NvapiHandle value) { return reinterpret_cast<void*>(value); }

std::string utf8_name(const NvString& units) {
    std::wstring wide;
    for (std::uint16_t unit : units) {
        if (unit == 0) break;
        wide.push_back(static_cast<wchar_t>(unit));
    }
    return narrow(wide);
}

std::unique_ptr<NvdrsSetting> zeroed_setting() {
    auto setting = std::make_unique<NvdrsSetting>();  // value-initialised: all zero
    setting->version = NVDRS_SETTING_VER;
    return setting;
}

class Win32Nvapi final : public Nvapi {
public:
    bool load() override {
        // System32 only, whatever the process's default search order: a planted
        // nvapi64.dll beside the program or in the working folder is never loaded.
        library_ = LoadLibraryExW(L"nvapi64.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!library_) return false;
        query_ = reinterpret_cast<QueryInterfaceFn>(
            reinterpret_cast<void*>(GetProcAddress(library_, "nvapi_QueryInterface")));
        return query_ != nullptr;
    }

    bool has(NvapiFunction function) override { return address(function) != nullptr; }

    Status initialize() override { return call<InitializeFn>(NvapiFunction::Initialize); }

    Status create_session(NvapiHandle& session) override {
        void* out = nullptr;
        const Status status = call<SessionOutFn>(NvapiFunction::DRS_CreateSession, &out);
        session = reinterpret_cast<NvapiHandle>(out);
        return status;
    }

    Status destroy_session(NvapiHandle session) override {
        return call<SessionFn>(NvapiFunction::DRS_DestroySession, handle(session));
    }
    Status load_settings(NvapiHandle session) override {
        return call<SessionFn>(NvapiFunction::DRS_LoadSettings, handle(session));
    }
    Status save_settings(NvapiHandle session) override {
        return call<SessionFn>(NvapiFunction::DRS_SaveSettings, handle(session));
    }

    Status get_base_profile(NvapiHandle session, NvapiHandle& profile) override {
        void* out = nullptr;
        const Status status = call<BaseProfileFn>(NvapiFunction::DRS_GetBaseProfile, handle(session), &out);
        profile = reinterpret_cast<NvapiHandle>(out);
        return status;
    }

    Status set_setting(NvapiHandle session, NvapiHandle profile, std::uint32_t setting_id,
                       std::uint32_t value) override {
        auto setting = zeroed_setting();
        setting->settingId = setting_id;
        setting->settingType = NVDRS_DWORD_TYPE;
        setting->currentValue.u32Value = value;
        return call<SetSettingFn>(NvapiFunction::DRS_SetSetting, handle(session), handle(profile), setting.get());
    }

    Status get_setting(NvapiHandle session, NvapiHandle profile, std::uint32_t setting_id,
                       NvapiSettingValue& out) override {
        auto setting = zeroed_setting();
        const Status status = call<GetSettingFn>(NvapiFunction::DRS_GetSetting, handle(session), handle(profile),
                                                                              setting_id, setting.get());
        if (status == NVAPI_OK) out = {utf8_name(setting->settingName), setting->currentValue.u32Value};
        return status;
    }

    Status restore_default(NvapiHandle session, NvapiHandle profile, std::uint32_t setting_id) override {
        return call<RestoreFn>(NvapiFunction::DRS_RestoreProfileDefaultSetting, handle(session), handle(profile),
                                                                               setting_id);
    }

    Status enum_available_setting_ids(std::vector<std::uint32_t>& ids) override {
        std::vector<std::uint32_t> buffer(UNICODE_STRING_MAX, 0);
        std::uint32_t count = static_cast<std::uint32_t>(buffer.size());
        const Status status = call<EnumIdsFn>(NvapiFunction::DRS_EnumAvailableSettingIds, buffer.data(), &count);
        if (status == NVAPI_OK) {
            buffer.resize(std::min<std::size_t>(count, buffer.size()));
            ids = std::move(buffer);
        }
        return status;
    }

    Status setting_name_from_id(std::uint32_t setting_id, std::string& name) override {
        // The driver writes into a buffer of the caller's own, passed by its address.
        struct NameBuffer {
            NvString units;
        };
        auto buffer = std::make_unique<NameBuffer>();  // value-initialised: all zero
        const Status status =
            call<NameFromIdFn>(NvapiFunction::DRS_GetSettingNameFromId, setting_id, &buffer->units);
        if (status == NVAPI_OK) name = utf8_name(buffer->units);
        return status;
    }

private:
    void* address(NvapiFunction function) {
        if (!query_) return nullptr;
        if (const auto found = functions_.find(function); found != functions_.end()) return found->second;
        void* fetched = nullptr;
        for (const NvapiFunctionId& entry : NVAPI_HASH) {
            if (entry.function == function) fetched = query_(entry.id);
        }
        functions_[function] = fetched;
        return fetched;
    }

    // A function the driver does not hand out is never called through a null address.
    template <class Fn, class... Args>
    Status call(NvapiFunction function, Args... args) {
        const auto target = reinterpret_cast<Fn>(address(function));
        return target ? target(args...) : NVAPI_NO_IMPLEMENTATION;
    }

    HMODULE library_ = nullptr;  // never freed: the worker process ends after one run
    QueryInterfaceFn query_ = nullptr;
    std::map<NvapiFunction, void*> functions_;
};

}  // namespace

std::shared_ptr<Nvapi> make_native_nvapi() { return std::make_shared<Win32Nvapi>(); }

}  // namespace quarvel::platform
