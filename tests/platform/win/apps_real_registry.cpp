// Startup entries and installed programs against Wine's (or Windows') own registry
// and command shell, with entries of the tests' own that are removed afterwards.

#include <gtest/gtest.h>

#include <algorithm>

#include "apps/installed_apps.h"
#include "apps/startup_programs.h"
#include "platform/platform.h"
#include "win_test_support.h"

namespace quarvel::apps {
namespace {

using platform::Hive;
using platform::RegType;
using platform::RegValue;
using platform::testing::child_tool;

constexpr const char* ENTRY = "Quarvel Test Entry";
constexpr const char* USER_UNINSTALL = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Quarvel Test Program)";
constexpr const char* WOW_UNINSTALL =
    R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Quarvel Test Program)";

class AppsOnTheRealRegistry : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    // Only what the tests wrote: the backup key may hold a user's real entries.
    static void clean() {
        platform::reg_delete(Hive::HKCU, STARTUP_RUN_KEY, ENTRY);
        platform::reg_delete(Hive::HKCU, STARTUP_BACKUP_KEY, ENTRY);
        platform::reg_delete_key(Hive::HKCU, USER_UNINSTALL);
        platform::reg_delete_key(Hive::HKLM, WOW_UNINSTALL);
    }

    platform::ScopedSystem guard{platform::make_native_system()};
};

std::optional<StartupProgram> listed_entry() {
    for (const StartupProgram& entry : list_startup_programs()) {
        if (entry.name == ENTRY) return entry;
    }
    return std::nullopt;
}

TEST_F(AppsOnTheRealRegistry, AStartupEntrySwitchesOffAndOnKeepingItsCommandAsText) {
    const std::string command = R"("C:\Program Files\Quarvel Test\tool.exe" --minimized "%APPDATA%")";
    ASSERT_TRUE(platform::reg_write_typed(Hive::HKCU, STARTUP_RUN_KEY, ENTRY, RegType::ExpandSz, command).ok);
    EXPECT_EQ(listed_entry(), (StartupProgram{ENTRY, command, true}));

    EXPECT_EQ(set_startup_program_enabled(ENTRY, command, false), (platform::Result{true, "Updated"}));
    EXPECT_EQ(listed_entry(), (StartupProgram{ENTRY, command, false}));
    EXPECT_FALSE(platform::reg_read(Hive::HKCU, STARTUP_RUN_KEY, ENTRY));

    EXPECT_EQ(set_startup_program_enabled(ENTRY, command, true), (platform::Result{true, "Updated"}));
    const auto back = platform::reg_read_entry(Hive::HKCU, STARTUP_RUN_KEY, ENTRY);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, RegType::Sz);
    EXPECT_EQ(back->value, RegValue(command));
    EXPECT_FALSE(platform::reg_read(Hive::HKCU, STARTUP_BACKUP_KEY, ENTRY));
}

TEST_F(AppsOnTheRealRegistry, APerUserProgramIsListedAndItsUninstallerRunsThroughTheShell) {
    const std::string line = "\"" + child_tool() + "\" --err \"not now\" --exit 3010";
    ASSERT_TRUE(platform::reg_write(Hive::HKCU, USER_UNINSTALL, "DisplayName", std::string("Quarvel Test Program"), "SZ").ok);
    ASSERT_TRUE(platform::reg_write(Hive::HKCU, USER_UNINSTALL, "UninstallString", line, "SZ").ok);
    ASSERT_TRUE(platform::reg_write(Hive::HKCU, USER_UNINSTALL, "EstimatedSize", std::uint64_t{524288}).ok);

    const std::vector<InstalledApp> apps = list_desktop_apps();
    const auto app = std::find_if(apps.begin(), apps.end(), [](const auto& a) { return a.name == "Quarvel Test Program"; });
    ASSERT_NE(app, apps.end());
    EXPECT_EQ(app->id, "reg:HKCU:Quarvel Test Program");
    EXPECT_TRUE(app->per_user);
    EXPECT_EQ(app->size_gb, 0.5);
    EXPECT_EQ(app->uninstall_ref, line);
    EXPECT_EQ(uninstall_app(*app), (platform::Result{true, "Uninstalled \"Quarvel Test Program\"."}));

    InstalledApp failing = *app;
    failing.uninstall_ref = "\"" + child_tool() + "\" --out \"half done\" --err \" went wrong \" --exit 1603";
    EXPECT_EQ(uninstall_app(failing), (platform::Result{false, "went wrong"}));
}

TEST_F(AppsOnTheRealRegistry, TheThirtyTwoBitRootIsReadThroughItsOwnPath) {
    if (!platform::reg_write(Hive::HKLM, WOW_UNINSTALL, "DisplayName", std::string("Quarvel Test Program"), "SZ").ok) {
        GTEST_SKIP() << "HKLM is not writable here";
    }
    ASSERT_TRUE(platform::reg_write(Hive::HKLM, WOW_UNINSTALL, "UninstallString", std::string("u.exe"), "SZ").ok);
    const std::vector<InstalledApp> apps = list_desktop_apps();
    EXPECT_TRUE(std::any_of(apps.begin(), apps.end(),
                            [](const auto& app) { return app.id == "reg:HKLM32:Quarvel Test Program"; }));
}

}  // namespace
}  // namespace quarvel::apps
