// No NVIDIA driver library exists on this host: the worker reports it as not found.

#include "platform/native.h"
#include "platform/nvapi.h"

namespace quarvel::platform {

namespace {

class NoNvapi final : public Nvapi {
public:
    bool load() override { return false; }
    bool has(NvapiFunction) override { return false; }
    std::int32_t initialize() override { return NVAPI_ERROR; }
    std::int32_t create_session(NvapiHandle&) override { return NVAPI_ERROR; }
    std::int32_t destroy_session(NvapiHandle) override { return NVAPI_ERROR; }
    std::int32_t load_settings(NvapiHandle) override { return NVAPI_ERROR; }
    std::int32_t save_settings(NvapiHandle) override { return NVAPI_ERROR; }
    std::int32_t get_base_profile(NvapiHandle, NvapiHandle&) override { return NVAPI_ERROR; }
    std::int32_t set_setting(NvapiHandle, NvapiHandle, std::uint32_t, std::uint32_t) override { return NVAPI_ERROR; }
    std::int32_t get_setting(NvapiHandle, NvapiHandle, std::uint32_t, NvapiSettingValue&) override {
        return NVAPI_ERROR;
    }
    std::int32_t restore_default(NvapiHandle, NvapiHandle, std::uint32_t) override { return NVAPI_ERROR; }
    std::int32_t enum_available_setting_ids(std::vector<std::uint32_t>&) override { return NVAPI_ERROR; }
    std::int32_t setting_name_from_id(std::uint32_t, std::string&) override { return NVAPI_ERROR; }
};

}  // namespace

std::shared_ptr<Nvapi> make_native_nvapi() { return std::make_shared<NoNvapi>(); }

}  // namespace quarvel::platform
