#include "graphics/nvapi_worker.h"

#include <exception>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::graphics {

namespace {

using platform::Nvapi;
using platform::NvapiFunction;
using platform::NvapiHandle;
using Status = std::int32_t;

std::string status_text(Status status) { return " (status " + std::to_string(status) + ")"; }

// A refusal for missing rights reads as the program's standard hint, whatever the call.
std::string failure(Status status, const std::string& text) {
    if (status == platform::NVAPI_INVALID_USER_PRIVILEGE) return std::string("ERR|") + platform::NEEDS_ADMIN;
    return "ERR|" + text;
}

std::vector<std::string> fragments(const std::string& match) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= match.size()) {
        const std::size_t bar = match.find('|', start);
        const std::size_t end = bar == std::string::npos ? match.size() : bar;
        std::string fragment = platform::ascii_lower(platform::trim(match.substr(start, end - start)));
        if (!fragment.empty()) result.push_back(std::move(fragment));
        start = end + 1;
    }
    return result;
}

// The first setting the driver lists whose name holds a fragment. Asked only after
// the driver said it does not know an identifier, so a driver that mishandles the
// enumeration can never break the settings whose identifiers work.
std::optional<std::uint32_t> look_up_by_name(Nvapi& nvapi, const std::string& match) {
    const std::vector<std::string> wanted = fragments(match);
    if (wanted.empty()) return std::nullopt;
    std::vector<std::uint32_t> ids;
    if (nvapi.enum_available_setting_ids(ids) != platform::NVAPI_OK) return std::nullopt;
    if (ids.size() > platform::NVAPI_UNICODE_STRING_MAX) ids.resize(platform::NVAPI_UNICODE_STRING_MAX);
    for (std::uint32_t id : ids) {
        std::string name;
        if (nvapi.setting_name_from_id(id, name) != platform::NVAPI_OK) continue;
        name = platform::ascii_lower(name);
        for (const std::string& fragment : wanted) {
            if (name.find(fragment) != std::string::npos) return id;
        }
    }
    return std::nullopt;
}

bool driver_knows(Nvapi& nvapi, std::uint32_t setting_id) {
    std::string ignored;
    return nvapi.setting_name_from_id(setting_id, ignored) == platform::NVAPI_OK;
}

// The session lives from its creation to the end of the run, whatever the outcome.
class Session {
public:
    explicit Session(Nvapi& nvapi) : nvapi_(nvapi) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (created_) nvapi_.destroy_session(handle_);
    }
    Status create() {
        const Status status = nvapi_.create_session(handle_);
        created_ = status == platform::NVAPI_OK;
        return status;
    }
    NvapiHandle handle() const { return handle_; }

private:
    Nvapi& nvapi_;
    NvapiHandle handle_ = 0;
    bool created_ = false;
};

std::string read_back(Nvapi& nvapi, NvapiHandle session, NvapiHandle profile, std::uint32_t setting_id) {
    platform::NvapiSettingValue setting;
    const Status status = nvapi.get_setting(session, profile, setting_id, setting);
    if (status != platform::NVAPI_OK) return failure(status, "Couldn't confirm this setting" + status_text(status) + ".");
    return "OK|" + setting.name + "|" + std::to_string(setting.value);
}

std::string apply(Nvapi& nvapi, NvapiHandle session, NvapiHandle profile, std::uint32_t setting_id,
                  std::uint32_t value, const std::string& match) {
    Status status = nvapi.set_setting(session, profile, setting_id, value);
    if (status == platform::NVAPI_SETTING_NOT_FOUND) {
        const auto found = look_up_by_name(nvapi, match);
        if (!found) return "ERR|Your driver doesn't expose this setting by name \xE2\x80\x94 use 'Panel' for this one.";
        if (*found != setting_id) {
            setting_id = *found;
            status = nvapi.set_setting(session, profile, setting_id, value);
        }
    }
    if (status != platform::NVAPI_OK) return failure(status, "The driver rejected this setting" + status_text(status) + ".");
    status = nvapi.save_settings(session);
    if (status != platform::NVAPI_OK) {
        return failure(status, "Could not save the setting" + status_text(status) + ". Try running as Administrator.");
    }
    return read_back(nvapi, session, profile, setting_id);
}

std::string revert(Nvapi& nvapi, NvapiHandle session, NvapiHandle profile, std::uint32_t setting_id,
                   const std::string& match) {
    Status status = nvapi.restore_default(session, profile, setting_id);
    // "Not found" also means the profile holds no value of its own for a setting
    // the driver knows: only a setting it does not know is looked up by name.
    if (status == platform::NVAPI_SETTING_NOT_FOUND && !driver_knows(nvapi, setting_id)) {
        const auto found = look_up_by_name(nvapi, match);
        if (found && *found != setting_id) status = nvapi.restore_default(session, profile, *found);
    }
    if (status == platform::NVAPI_SETTING_NOT_FOUND) return "OK|already-default|-1";
    if (status != platform::NVAPI_OK) return failure(status, "Could not restore the default" + status_text(status) + ".");
    status = nvapi.save_settings(session);
    if (status != platform::NVAPI_OK) {
        return failure(status, "Could not save the change" + status_text(status) + ". Try running as Administrator.");
    }
    return "OK|restored|-1";
}

std::string run(Nvapi& nvapi, std::uint32_t setting_id, const std::string& action, std::uint32_t value,
                const std::string& match) {
    if (!nvapi.load()) return "ERR|nvapi64.dll not found \xE2\x80\x94 is the NVIDIA driver installed?";
    for (const platform::NvapiFunctionId& function : platform::NVAPI_HASH) {
        if (!nvapi.has(function.function)) {
            return std::string("ERR|NVAPI function ") + function.name + " not available.";
        }
    }
    Status status = nvapi.initialize();
    if (status != platform::NVAPI_OK) return "ERR|NvAPI_Initialize failed" + status_text(status) + ".";
    Session session(nvapi);
    status = session.create();
    if (status != platform::NVAPI_OK) {
        return failure(status, "Could not create a driver settings session" + status_text(status) + ".");
    }
    status = nvapi.load_settings(session.handle());
    if (status != platform::NVAPI_OK) return failure(status, "Could not load driver settings" + status_text(status) + ".");
    NvapiHandle profile = 0;
    status = nvapi.get_base_profile(session.handle(), profile);
    if (status != platform::NVAPI_OK || profile == 0) {
        return failure(status, "Could not access the base driver profile" + status_text(status) +
                                   ". Try running Quarvel as Administrator.");
    }
    if (action == "apply") return apply(nvapi, session.handle(), profile, setting_id, value, match);
    if (action == "revert") return revert(nvapi, session.handle(), profile, setting_id, match);
    return read_back(nvapi, session.handle(), profile, setting_id);
}

}  // namespace

std::string nvapi_worker_run(Nvapi& nvapi, std::uint32_t setting_id, const std::string& action, std::uint32_t value,
                             const std::string& match) {
    try {
        return run(nvapi, setting_id, action, value, match);
    } catch (const std::exception& error) {
        return std::string("ERR|") + error.what();
    }
}

}  // namespace quarvel::graphics
