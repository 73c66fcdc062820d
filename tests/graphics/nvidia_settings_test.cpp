// The parent's side of a driver-settings call: the worker's command line, its result
// file and what each answer means, run through the worker on the simulated PC.

#include <gtest/gtest.h>

#include <fstream>

#include "graphics/graphics_actions.h"
#include "graphics/nvidia_settings.h"
#include "graphics_test_support.h"
#include "tweaks/change_journal.h"
#include "worker_child.h"

namespace quarvel::graphics {
namespace {

namespace fs = std::filesystem;
using testing::GraphicsMachine;

TEST(NvidiaSettings, ReadsEveryFormOfTheWorkersAnswer) {
    struct Case {
        const char* key;
        const char* action;
        const char* line;
        int exit_code;
        NvapiCallResult expected;
    };
    const Case cases[] = {
        {"vertical_sync", "apply", "OK|Vertical Sync|138504007", 0,
         {true, "Applied \xE2\x80\x94 confirmed by the driver (driver reports 138504007).", 138504007}},
        {"shader_cache_size", "apply", "OK|Shader disk cache maximum size|4294967295", 0,
         {true, "Applied \xE2\x80\x94 confirmed by the driver (driver reports 4294967295).", 4294967295}},
        {"texture_filtering_quality", "apply", "OK|Texture filtering - Quality|0", 0,
         {false, "Driver still reports a different value (driver reports 0). Use 'Panel' instead.", 0}},
        {"fxaa", "apply", "OK|x|abc", 0, {false, "Driver still reports a different value. Use 'Panel' instead.", {}}},
        {"fxaa", "apply", "OK|no value", 0, {false, "Driver still reports a different value. Use 'Panel' instead.", {}}},
        {"fxaa", "revert", "OK|already-default|-1", 0, {true, "Reverted to the driver default.", {}}},
        {"fxaa", "revert", "OK|restored|-1", 0, {true, "Reverted to the driver default.", {}}},
        {"fxaa", "apply", "ERR|The driver rejected this setting (status -5).", 0,
         {false, "The driver rejected this setting (status -5).", {}}},
        {"fxaa", "apply", "garbage", 0, {false, "No response from the NVIDIA driver \xE2\x80\x94 use 'Panel' instead.", {}}},
        {"fxaa", "apply", "", 3,
         {false, "The NVIDIA driver call failed on this system (worker exit 3). Use 'Panel' for this one.", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(read_nvapi_result(drs_setting(c.key), c.action, c.line, c.exit_code), c.expected);
    }
}

TEST(NvidiaSettings, PassesTheWorkerItsSixArguments) {
    EXPECT_EQ(nvapi_worker_args(drs_setting("texture_filtering_quality"), "apply", "C:\\t\\r.txt"),
              (platform::Args{"--nvapi-worker", "0xce2691", "apply", "20", "C:\\t\\r.txt",
                              "texture filtering - quality|quality enhancements"}));
    EXPECT_EQ(nvapi_worker_args(drs_setting("shader_cache_size"), "apply", "r")[3], "4294967295");
    EXPECT_EQ(nvapi_worker_args(drs_setting("vertical_sync"), "revert", "r"),
              (platform::Args{"--nvapi-worker", "0xa879cf", "revert", "0", "r", "vsyncmode|vertical sync"}));
    EXPECT_THROW(drs_setting("power_mode"), std::invalid_argument);
    EXPECT_THROW(run_nvapi_setting("power_mode", "apply"), std::invalid_argument);
}

// The program's own executable, started by the parent, runs the real worker mode
// in-process on the same machine.
class WorkerChild : public GraphicsMachine {
protected:
    std::vector<platform::Args> starts;
    std::function<platform::sim::CommandAnswer(const platform::Args&)> child = testing::run_worker_here;

    void SetUp() override {
        pc->handle("quarvel", [this](const platform::Args& args) {
            starts.push_back(args);
            return std::optional(child(args));
        });
    }

    std::vector<fs::path> temp_result_files() {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(pc->folder(platform::KnownFolder::Temp))) {
            if (entry.path().filename().string().starts_with("quarvel_nvapi_")) files.push_back(entry.path());
        }
        return files;
    }
};

TEST_F(WorkerChild, EverySettingAppliesAndRevertsThroughTheWorker) {
    for (const DrsSetting& setting : NVIDIA_DRS_SETTINGS) {
        SCOPED_TRACE(setting.key);
        const NvapiCallResult applied = run_nvapi_setting(setting.key, "apply");
        EXPECT_TRUE(applied.ok) << applied.message;
        EXPECT_EQ(applied.value, static_cast<std::int64_t>(setting.apply));
        EXPECT_EQ(platform::sim::nvidia_profile_values(*pc).at(setting.id), setting.apply);
    }
    const platform::Args& last = starts.back();
    EXPECT_EQ(last.front(), platform::path_utf8(platform::own_executable()));
    EXPECT_TRUE(last[5].starts_with(platform::path_utf8(pc->folder(platform::KnownFolder::Temp))));
    EXPECT_TRUE(temp_result_files().empty());

    for (const DrsSetting& setting : NVIDIA_DRS_SETTINGS) {
        EXPECT_EQ(run_nvapi_setting(setting.key, "revert"), (NvapiCallResult{true, "Reverted to the driver default.", {}}));
    }
    EXPECT_TRUE(platform::sim::nvidia_profile_values(*pc).empty());
    EXPECT_EQ(run_nvapi_setting("fxaa", "revert"), (NvapiCallResult{true, "Reverted to the driver default.", {}}));
}

TEST_F(WorkerChild, ReportsTheDriversAnswersAndTheWorkersEnd) {
    const NvapiCallResult no_driver{false, "nvapi64.dll not found \xE2\x80\x94 is the NVIDIA driver installed?", {}};
    set_graphics({{"nvapi", false}});
    EXPECT_EQ(run_nvapi_setting("fxaa", "apply"), no_driver);

    set_graphics({{"nvapi", true}});
    pc->set_elevated(false);
    EXPECT_EQ(run_nvapi_setting("fxaa", "apply"), (NvapiCallResult{false, platform::NEEDS_ADMIN, {}}));
    pc->set_elevated(true);

    // The worker died inside the vendor library: nothing was written.
    child = [](const platform::Args&) { return platform::sim::CommandAnswer{3}; };
    EXPECT_EQ(run_nvapi_setting("fxaa", "apply").message,
              "The NVIDIA driver call failed on this system (worker exit 3). Use 'Panel' for this one.");

    child = [](const platform::Args&) { return platform::sim::CommandAnswer{.hang = true}; };
    EXPECT_EQ(run_nvapi_setting("fxaa", "apply"),
              (NvapiCallResult{false, "Timed out talking to the NVIDIA driver.", {}}));
    EXPECT_TRUE(temp_result_files().empty()) << "the result file goes with every outcome";
}

TEST_F(WorkerChild, ARevertGivesBackTheUsersOwnValueAndLeavesADefaultTheDriversOwn) {
    const DrsSetting& fxaa = drs_setting("fxaa");
    const std::string record_key = "gpu:" + fxaa.key;
    // The user turned FXAA on in the driver's panel; the driver default stays unset.
    const fs::path answer = pc->dir() / "panel.txt";
    ASSERT_EQ(child(nvapi_worker_command(
                        {"--nvapi-worker", "0x1074c972", "apply", "1", platform::path_utf8(answer), ""}))
                  .exit_code,
              0);
    struct Case {
        const char* what;
        std::function<void()> before;
        std::optional<std::uint32_t> reverted;  // the profile's own value after the revert
    };
    const Case cases[] = {
        {"the user's own value", [] {}, 1u},
        {"the driver's default", [] { run_nvapi_setting("fxaa", "revert"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        ASSERT_TRUE(run_profile_setting(fxaa.key, TweakAction::apply, {}).ok);
        ASSERT_TRUE(run_profile_setting(fxaa.key, TweakAction::apply, {}).ok);
        EXPECT_EQ(platform::sim::nvidia_profile_values(*pc).at(fxaa.id), fxaa.apply);
        EXPECT_TRUE(tweaks::has_journal_entry(record_key));

        const NvapiCallResult reverted = run_profile_setting(fxaa.key, TweakAction::revert, {});
        EXPECT_TRUE(reverted.ok) << reverted.message;
        const auto values = platform::sim::nvidia_profile_values(*pc);
        const auto held = values.find(fxaa.id);
        EXPECT_EQ(held == values.end() ? std::nullopt : std::optional(held->second), c.reverted);
        EXPECT_FALSE(tweaks::has_journal_entry(record_key));
        EXPECT_FALSE(profile_setting_recorded(fxaa.key));
    }
    EXPECT_TRUE(temp_result_files().empty());
}

}  // namespace
}  // namespace quarvel::graphics
