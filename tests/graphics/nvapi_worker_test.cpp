// The worker's sequence of driver calls, against a fake driver that answers the
// statuses a test gives it and records what it was asked.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "graphics/nvapi_worker.h"
#include "platform/result.h"

namespace quarvel::graphics {
namespace {

using platform::NvapiFunction;
using platform::NvapiHandle;

constexpr std::uint32_t VSYNC = 0x00A879CF;
constexpr std::uint32_t THREADING = 0x20C1221E;
constexpr std::uint32_t OTHER_THREADING = 0x20C1AAAA;

class FakeNvapi : public platform::Nvapi {
public:
    bool installed = true;
    std::set<NvapiFunction> missing;
    std::map<NvapiFunction, std::int32_t> status;  // a function's answer when not 0
    NvapiHandle profile_handle = 0xB0;
    std::map<std::uint32_t, std::string> names{{VSYNC, "Vertical Sync"}, {THREADING, "Threaded optimization"}};
    std::vector<std::uint32_t> listed{VSYNC, THREADING};
    std::set<std::uint32_t> unknown;        // identifiers the driver rejects with "not found"
    std::map<std::uint32_t, std::uint32_t> own;  // the profile's own values
    std::map<std::uint32_t, std::uint32_t> saved;
    int sessions_open = 0;
    std::vector<std::string> calls;

    bool load() override { return installed; }
    bool has(NvapiFunction function) override { return !missing.count(function); }
    std::int32_t initialize() override { return answer(NvapiFunction::Initialize, "initialize"); }
    std::int32_t create_session(NvapiHandle& session) override {
        const auto result = answer(NvapiFunction::DRS_CreateSession, "create");
        if (result == 0) {
            session = 0x5E;
            ++sessions_open;
        }
        return result;
    }
    std::int32_t destroy_session(NvapiHandle session) override {
        EXPECT_EQ(session, 0x5Eu);
        --sessions_open;
        return answer(NvapiFunction::DRS_DestroySession, "destroy");
    }
    std::int32_t load_settings(NvapiHandle) override { return answer(NvapiFunction::DRS_LoadSettings, "load"); }
    std::int32_t save_settings(NvapiHandle) override {
        const auto result = answer(NvapiFunction::DRS_SaveSettings, "save");
        if (result == 0) saved = own;
        return result;
    }
    std::int32_t get_base_profile(NvapiHandle, NvapiHandle& profile) override {
        profile = profile_handle;
        return answer(NvapiFunction::DRS_GetBaseProfile, "profile");
    }
    std::int32_t set_setting(NvapiHandle, NvapiHandle profile, std::uint32_t id, std::uint32_t value) override {
        EXPECT_EQ(profile, profile_handle);
        const auto result = answer(NvapiFunction::DRS_SetSetting, "set " + std::to_string(id));
        if (result != 0) return result;
        if (unknown.count(id)) return platform::NVAPI_SETTING_NOT_FOUND;
        own[id] = value;
        return 0;
    }
    std::int32_t get_setting(NvapiHandle, NvapiHandle, std::uint32_t id, platform::NvapiSettingValue& out) override {
        const auto result = answer(NvapiFunction::DRS_GetSetting, "get " + std::to_string(id));
        if (result != 0) return result;
        out = {names[id], own.count(id) ? own[id] : 7u};
        return 0;
    }
    std::int32_t restore_default(NvapiHandle, NvapiHandle, std::uint32_t id) override {
        const auto result = answer(NvapiFunction::DRS_RestoreProfileDefaultSetting, "restore " + std::to_string(id));
        if (result != 0) return result;
        return own.erase(id) ? 0 : platform::NVAPI_SETTING_NOT_FOUND;
    }
    std::int32_t enum_available_setting_ids(std::vector<std::uint32_t>& ids) override {
        ids = listed;
        return answer(NvapiFunction::DRS_EnumAvailableSettingIds, "enumerate");
    }
    std::int32_t setting_name_from_id(std::uint32_t id, std::string& name) override {
        if (unknown.count(id) || !names.count(id)) return platform::NVAPI_SETTING_NOT_FOUND;
        name = names[id];
        return answer(NvapiFunction::DRS_GetSettingNameFromId, "name " + std::to_string(id));
    }

private:
    std::int32_t answer(NvapiFunction function, std::string call) {
        calls.push_back(std::move(call));
        const auto found = status.find(function);
        return found == status.end() ? 0 : found->second;
    }
};

const std::string MATCH = "ogl_thread_control|threaded optimization";

TEST(NvapiWorkerRun, AppliesSavesAndReadsTheValueBack) {
    FakeNvapi nvapi;
    EXPECT_EQ(nvapi_worker_run(nvapi, VSYNC, "apply", 0x08416747, "vsyncmode|vertical sync"),
              "OK|Vertical Sync|138504007");
    EXPECT_EQ(nvapi.saved.at(VSYNC), 0x08416747u);
    EXPECT_EQ(nvapi.sessions_open, 0);

    EXPECT_EQ(nvapi_worker_run(nvapi, VSYNC, "apply", 0xFFFFFFFF, ""), "OK|Vertical Sync|4294967295")
        << "a value of 2^31 and above reads back unsigned";
}

TEST(NvapiWorkerRun, RevertRestoresOrFindsTheSettingAlreadyAtItsDefault) {
    FakeNvapi nvapi;
    nvapi.own[VSYNC] = 1;
    EXPECT_EQ(nvapi_worker_run(nvapi, VSYNC, "revert", 0, ""), "OK|restored|-1");
    EXPECT_TRUE(nvapi.saved.empty());

    nvapi.calls.clear();
    EXPECT_EQ(nvapi_worker_run(nvapi, VSYNC, "revert", 0, "vsyncmode"), "OK|already-default|-1");
    EXPECT_EQ(std::count(nvapi.calls.begin(), nvapi.calls.end(), "save"), 0);
    EXPECT_EQ(std::count(nvapi.calls.begin(), nvapi.calls.end(), "enumerate"), 0)
        << "a setting the driver knows is not looked up by name";
}

TEST(NvapiWorkerRun, AnyOtherActionOnlyReads) {
    FakeNvapi nvapi;
    EXPECT_EQ(nvapi_worker_run(nvapi, VSYNC, "query", 0, ""), "OK|Vertical Sync|7");
    EXPECT_EQ(std::count(nvapi.calls.begin(), nvapi.calls.end(), "save"), 0);
}

TEST(NvapiWorkerRun, AnUnknownIdentifierIsLookedUpByItsName) {
    FakeNvapi nvapi;
    nvapi.unknown = {THREADING};
    nvapi.names[OTHER_THREADING] = "Threaded Optimization";
    nvapi.listed = {VSYNC, 0x1234, OTHER_THREADING};
    EXPECT_EQ(nvapi_worker_run(nvapi, THREADING, "apply", 1, " Threaded optimization |"),
              "OK|Threaded Optimization|1");
    EXPECT_EQ(nvapi.saved, (std::map<std::uint32_t, std::uint32_t>{{OTHER_THREADING, 1}}));

    EXPECT_EQ(nvapi_worker_run(nvapi, THREADING, "revert", 0, MATCH), "OK|restored|-1");
    EXPECT_TRUE(nvapi.saved.empty());

    EXPECT_EQ(nvapi_worker_run(nvapi, THREADING, "apply", 1, ""),
              "ERR|Your driver doesn't expose this setting by name \xE2\x80\x94 use 'Panel' for this one.");
    nvapi.status[NvapiFunction::DRS_EnumAvailableSettingIds] = -1;
    EXPECT_EQ(nvapi_worker_run(nvapi, THREADING, "apply", 1, MATCH),
              "ERR|Your driver doesn't expose this setting by name \xE2\x80\x94 use 'Panel' for this one.");
    EXPECT_EQ(nvapi_worker_run(nvapi, THREADING, "revert", 0, MATCH), "OK|already-default|-1");
}

TEST(NvapiWorkerRun, EveryFailureIsAnErrLineAndTheSessionIsAlwaysDestroyed) {
    const std::string admin = std::string("ERR|") + platform::NEEDS_ADMIN;
    struct Case {
        const char* what;
        std::function<void(FakeNvapi&)> arrange;
        const char* action;
        std::string line;
    };
    const Case cases[] = {
        {"no library", [](FakeNvapi& n) { n.installed = false; }, "apply",
         "ERR|nvapi64.dll not found \xE2\x80\x94 is the NVIDIA driver installed?"},
        {"a function missing", [](FakeNvapi& n) { n.missing = {NvapiFunction::DRS_GetSettingNameFromId}; }, "apply",
         "ERR|NVAPI function DRS_GetSettingNameFromId not available."},
        {"initialize", [](FakeNvapi& n) { n.status[NvapiFunction::Initialize] = -6; }, "apply",
         "ERR|NvAPI_Initialize failed (status -6)."},
        {"session", [](FakeNvapi& n) { n.status[NvapiFunction::DRS_CreateSession] = -1; }, "apply",
         "ERR|Could not create a driver settings session (status -1)."},
        {"load", [](FakeNvapi& n) { n.status[NvapiFunction::DRS_LoadSettings] = -130; }, "revert",
         "ERR|Could not load driver settings (status -130)."},
        {"profile", [](FakeNvapi& n) { n.status[NvapiFunction::DRS_GetBaseProfile] = -163; }, "apply",
         "ERR|Could not access the base driver profile (status -163). Try running Quarvel as Administrator."},
        {"null profile", [](FakeNvapi& n) { n.profile_handle = 0; }, "apply",
         "ERR|Could not access the base driver profile (status 0). Try running Quarvel as Administrator."},
        {"set", [](FakeNvapi& n) { n.status[NvapiFunction::DRS_SetSetting] = -5; }, "apply",
         "ERR|The driver rejected this setting (status -5)."},
        {"set without rights", [](FakeNvapi& n) { n.status[NvapiFunction::DRS_SetSetting] = -137; }, "apply", admin},
        {"save", [](FakeNvapi& n) { n.status[NvapiFunction::DRS_SaveSettings] = -1; }, "apply",
         "ERR|Could not save the setting (status -1). Try running as Administrator."},
        {"save without rights", [](FakeNvapi& n) { n.status[NvapiFunction::DRS_SaveSettings] = -137; }, "apply",
         admin},
        {"read back", [](FakeNvapi& n) { n.status[NvapiFunction::DRS_GetSetting] = -160; }, "apply",
         "ERR|Couldn't confirm this setting (status -160)."},
        {"restore", [](FakeNvapi& n) { n.status[NvapiFunction::DRS_RestoreProfileDefaultSetting] = -8; }, "revert",
         "ERR|Could not restore the default (status -8)."},
        {"restore without rights",
         [](FakeNvapi& n) { n.status[NvapiFunction::DRS_RestoreProfileDefaultSetting] = -137; }, "revert", admin},
        {"save of a revert",
         [](FakeNvapi& n) {
             n.own[VSYNC] = 1;
             n.status[NvapiFunction::DRS_SaveSettings] = -3;
         },
         "revert", "ERR|Could not save the change (status -3). Try running as Administrator."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNvapi nvapi;
        c.arrange(nvapi);
        EXPECT_EQ(nvapi_worker_run(nvapi, VSYNC, c.action, 1, "vsyncmode"), c.line);
        EXPECT_EQ(nvapi.sessions_open, 0);
        EXPECT_EQ(std::count(nvapi.calls.begin(), nvapi.calls.end(), "enumerate"), 0)
            << "only a setting the driver does not know is looked up by name";
    }
}

TEST(NvapiWorkerRun, AnErrorRaisedInsideBecomesAnErrLine) {
    struct Throwing : FakeNvapi {
        std::int32_t load_settings(NvapiHandle) override { throw std::runtime_error("bad allocation"); }
    };
    Throwing nvapi;
    EXPECT_EQ(nvapi_worker_run(nvapi, VSYNC, "apply", 1, ""), "ERR|bad allocation");
    EXPECT_EQ(nvapi.sessions_open, 0);
}

}  // namespace
}  // namespace quarvel::graphics
