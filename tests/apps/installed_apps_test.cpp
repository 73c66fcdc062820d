#include "apps/installed_apps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "apps_test_support.h"

namespace quarvel::apps {
namespace {

using platform::Hive;
using platform::RegType;
using platform::RegValue;
using platform::Result;
using platform::sim::CommandAnswer;
using testing::DefaultPc;
using testing::EmptyPc;

constexpr const char* ROOT_64 = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)";
constexpr const char* ROOT_32 = R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall)";

using Values = std::vector<std::pair<std::string, RegValue>>;

class InstalledApps : public EmptyPc {
protected:
    void entry(Hive hive, const char* root, const std::string& sub_key, const Values& values) {
        for (const auto& [name, value] : values) {
            const RegType type = std::holds_alternative<std::uint64_t>(value) ? RegType::Dword : RegType::Sz;
            pc->set_value(hive, std::string(root) + "\\" + sub_key, name, type, value);
        }
    }
    void program(const std::string& sub_key, const std::string& name, Hive hive = Hive::HKLM,
                 const char* root = ROOT_64) {
        entry(hive, root, sub_key, {{"DisplayName", name}, {"UninstallString", "uninstall " + sub_key}});
    }
    void answer_appx_list(CommandAnswer answer) {
        pc->handle("powershell", [answer](const platform::Args& args) -> std::optional<CommandAnswer> {
            if (args.back().find("Get-AppxPackage") == std::string::npos) return std::nullopt;
            return answer;
        });
    }
    void answer_line(const std::string& line, CommandAnswer answer) {
        pc->answer({"cmd", "/d", "/s", "/c", line}, std::move(answer));
    }
};

std::vector<std::string> names_of(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    return names;
}

std::vector<std::string> ids_of(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> ids;
    for (const auto& app : apps) ids.push_back(app.id);
    return ids;
}

// ---------------------------------------------------------------- patterns

TEST(BloatPatterns, MatchTheLowerCasedNameAndPublisher) {
    struct Case {
        const char* name;
        const char* publisher;
        bool store;
        bool bloat;
    };
    for (const Case& c : {
             Case{"Microsoft.BingWeather", "", true, true},
             Case{"Microsoft.WindowsCalculator", "", true, false},
             Case{"king.com.CandyCrushSaga", "", true, true},
             Case{"Amazon.com.Amazon", "", true, true},
             Case{"Microsoft.XboxGamingOverlay", "", true, true},
             Case{"Norton 360", "NortonLifeLock", false, false},
             Case{"Norton Security", "Symantec", false, true},
             Case{"Total Protection", "McAfee, LLC", false, true},
             Case{"Your Phone Companion", "Microsoft", false, true},
             Case{"Steam", "Valve Corporation", false, false},
         }) {
        SCOPED_TRACE(c.name);
        if (c.store) {
            EXPECT_EQ(matches_bloat_pattern(c.name, c.publisher, BLOATWARE_APPX_PATTERNS), c.bloat);
        } else {
            EXPECT_EQ(matches_bloat_pattern(c.name, c.publisher, BLOATWARE_DESKTOP_PATTERNS), c.bloat);
        }
    }
}

// ---------------------------------------------------------------- Store packages

TEST_F(InstalledApps, StorePackagesComeFromEveryShapeOfTheListing) {
    struct Case {
        const char* what;
        CommandAnswer answer;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases{
        {"one package is an object", {0, R"({"Name":"Microsoft.BingWeather","PackageFullName":"W_1_x64__8w"})", ""},
         {"appx:W_1_x64__8w"}},
        {"several are a list, without the ones lacking a field",
         {0,
          R"([{"Name":"A","PackageFullName":"A_1"},{"Name":"","PackageFullName":"B_1"},{"Name":"C"},)"
          R"({"Name":"D","PackageFullName":null},{"Name":"E","PackageFullName":"E_1"}])",
          ""},
         {"appx:A_1", "appx:E_1"}},
        {"an empty list", {0, "[]", ""}, {}},
        {"blank output", {0, "\n", ""}, {}},
        {"not JSON", {0, "Get-AppxPackage : The service cannot be started", ""}, {}},
        {"a failed run", {1, R"({"Name":"A","PackageFullName":"A_1"})", "error"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer_appx_list(c.answer);
        EXPECT_EQ(ids_of(list_appx_apps()), c.ids);
    }
}

TEST_F(InstalledApps, AStorePackageRecordIsAWindowsAppOfTheStoreWithoutASize) {
    answer_appx_list({0, R"({"Name":"Microsoft.BingWeather","PackageFullName":"Microsoft.BingWeather_4_x64__8w"})", ""});
    const std::vector<InstalledApp> apps = list_appx_apps();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0], (InstalledApp{.id = "appx:Microsoft.BingWeather_4_x64__8w",
                                     .name = "Microsoft.BingWeather",
                                     .publisher = "Microsoft Store",
                                     .kind = AppKind::Windows,
                                     .size_gb = std::nullopt,
                                     .uninstall_ref = "Microsoft.BingWeather_4_x64__8w",
                                     .bloat = true}));
}

// ---------------------------------------------------------------- desktop programs

TEST_F(InstalledApps, DesktopProgramsHiddenFromWindowsListAreLeftOut) {
    struct Case {
        const char* sub_key;
        Values values;
        bool listed;
    };
    const std::string line = "uninst.exe";
    const std::vector<Case> cases{
        {"no name", {{"UninstallString", line}}, false},
        {"blank name", {{"DisplayName", std::string("  ")}, {"UninstallString", line}}, false},
        {"system component",
         {{"DisplayName", std::string("Runtime")}, {"UninstallString", line}, {"SystemComponent", std::uint64_t{1}}},
         false},
        {"system component 0",
         {{"DisplayName", std::string("Runtime 0")}, {"UninstallString", line}, {"SystemComponent", std::uint64_t{0}}},
         true},
        {"system component as text",
         {{"DisplayName", std::string("Runtime text")}, {"UninstallString", line}, {"SystemComponent", std::string("1")}},
         true},
        {"component of another",
         {{"DisplayName", std::string("Part")}, {"UninstallString", line}, {"ParentKeyName", std::string("Office")}},
         false},
        {"empty parent",
         {{"DisplayName", std::string("Whole")}, {"UninstallString", line}, {"ParentKeyName", std::string()}},
         true},
        {"update",
         {{"DisplayName", std::string("Upd")}, {"UninstallString", line}, {"ReleaseType", std::string("Update")}},
         false},
        {"hotfix",
         {{"DisplayName", std::string("Fix")}, {"UninstallString", line}, {"ReleaseType", std::string("Hotfix")}},
         false},
        {"patch with a blank",
         {{"DisplayName", std::string("Patch")},
          {"UninstallString", line},
          {"ReleaseType", std::string("Security Update")}},
         false},
        {"service pack",
         {{"DisplayName", std::string("Pack")}, {"UninstallString", line}, {"ReleaseType", std::string("Service Pack")}},
         true},
        {"no uninstaller", {{"DisplayName", std::string("Stuck")}, {"UninstallString", std::string()}}, false},
    };
    for (const Case& c : cases) entry(Hive::HKLM, ROOT_64, c.sub_key, c.values);
    const std::vector<std::string> ids = ids_of(list_desktop_apps());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub_key);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), std::string("reg:HKLM:") + c.sub_key), c.listed ? 1 : 0);
    }
}

TEST_F(InstalledApps, TheQuietUninstallLineIsPreferredWhenItIsThere) {
    entry(Hive::HKLM, ROOT_64, "both", {{"DisplayName", std::string("Both")},
                                        {"UninstallString", std::string("u.exe")},
                                        {"QuietUninstallString", std::string("u.exe /S")}});
    entry(Hive::HKLM, ROOT_64, "plain", {{"DisplayName", std::string("Plain")}, {"UninstallString", std::string("p.exe")}});
    entry(Hive::HKLM, ROOT_64, "empty quiet", {{"DisplayName", std::string("Empty quiet")},
                                               {"UninstallString", std::string("e.exe")},
                                               {"QuietUninstallString", std::string()}});
    entry(Hive::HKLM, ROOT_64, "only quiet",
          {{"DisplayName", std::string("Only quiet")}, {"QuietUninstallString", std::string("q.exe /quiet")}});
    std::vector<std::string> lines;
    for (const auto& app : list_desktop_apps()) lines.push_back(app.uninstall_ref);
    EXPECT_EQ(lines, (std::vector<std::string>{"u.exe /S", "e.exe", "q.exe /quiet", "p.exe"}));
}

TEST_F(InstalledApps, SizesComeFromWholeKilobytesOtherThanZero) {
    struct Case {
        const char* sub_key;
        std::optional<RegValue> estimated;
        std::optional<double> size_gb;
    };
    const std::vector<Case> cases{
        {"half", RegValue{std::uint64_t{524288}}, 0.5},
        {"driver", RegValue{std::uint64_t{1363148}}, 1.3},
        {"tiny", RegValue{std::uint64_t{5623}}, 0.01},
        {"zero", RegValue{std::uint64_t{0}}, std::nullopt},
        {"missing", std::nullopt, std::nullopt},
        {"text", RegValue{std::string("524288")}, std::nullopt},
    };
    for (const Case& c : cases) {
        Values values{{"DisplayName", std::string(c.sub_key)}, {"UninstallString", std::string("u.exe")}};
        if (c.estimated) values.emplace_back("EstimatedSize", *c.estimated);
        entry(Hive::HKLM, ROOT_64, c.sub_key, values);
    }
    const std::vector<InstalledApp> apps = list_desktop_apps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub_key);
        const auto app = std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.name == c.sub_key; });
        ASSERT_NE(app, apps.end());
        EXPECT_EQ(app->size_gb, c.size_gb);
    }
}

TEST_F(InstalledApps, TheFirstRootToNameAProgramWinsAndIdsStayUnique) {
    program("Chrome", "Google Chrome");
    program("Chrome", " google CHROME ", Hive::HKLM, ROOT_32);
    program("Chrome", "Google Chrome", Hive::HKCU, ROOT_64);
    // One sub-key name in both machine roots, for two programs.
    program("{5C6B3B1D}", "Tool (x64)");
    program("{5C6B3B1D}", "Tool (x86)", Hive::HKLM, ROOT_32);
    program("Discord", "Discord", Hive::HKCU, ROOT_64);

    const std::vector<InstalledApp> apps = list_desktop_apps();
    EXPECT_EQ(ids_of(apps), (std::vector<std::string>{"reg:HKLM:Chrome", "reg:HKLM:{5C6B3B1D}",
                                                      "reg:HKLM32:{5C6B3B1D}", "reg:HKCU:Discord"}));
    EXPECT_EQ(apps[0].uninstall_ref, "uninstall Chrome");
    std::vector<bool> per_user;
    for (const auto& app : apps) per_user.push_back(app.per_user);
    EXPECT_EQ(per_user, (std::vector<bool>{false, false, false, true}));
}

TEST_F(InstalledApps, ADesktopRecordKeepsTheStoredNameAndIsClassedByNameAndPublisher) {
    entry(Hive::HKLM, ROOT_32, "WA", {{"DisplayName", std::string(" WebAdvisor ")},
                                     {"Publisher", std::string("McAfee, LLC")},
                                     {"UninstallString", std::string("wa.exe")},
                                     {"EstimatedSize", std::uint64_t{48230}}});
    EXPECT_EQ(list_desktop_apps(), (std::vector<InstalledApp>{{.id = "reg:HKLM32:WA",
                                                                .name = " WebAdvisor ",
                                                                .publisher = "McAfee, LLC",
                                                                .kind = AppKind::Desktop,
                                                                .size_gb = 0.05,
                                                                .uninstall_ref = "wa.exe",
                                                                .bloat = true}}));
}

TEST_F(InstalledApps, AScanPutsBothKindsInNameOrderWithTheStoreFirstOnATie) {
    answer_appx_list({0, R"([{"Name":"spotify","PackageFullName":"S_1"},{"Name":"Zune","PackageFullName":"Z_1"}])", ""});
    program("b", "Spotify");
    program("a", "apex");
    EXPECT_EQ(names_of(scan_installed_apps()), (std::vector<std::string>{"apex", "spotify", "Spotify", "Zune"}));

    answer_appx_list({1, "", "powershell failed"});
    EXPECT_EQ(names_of(scan_installed_apps()), (std::vector<std::string>{"apex", "Spotify"}));
}

// ---------------------------------------------------------------- removal

InstalledApp store_app(const std::string& full_name) {
    return {.id = "appx:" + full_name, .name = "Weather", .kind = AppKind::Windows, .uninstall_ref = full_name};
}

InstalledApp desktop_app(const std::string& line) {
    return {.id = "reg:HKLM:x", .name = "Tool", .kind = AppKind::Desktop, .uninstall_ref = line};
}

TEST_F(InstalledApps, AStorePackageIsRemovedByItsQuotedFullNameAndReportsThePowerShellText) {
    const std::string full_name = "Microsoft.BingWeather_4.53.51361.0_x64__8wekyb3d8bbwe";
    const platform::Args removal{"powershell", "-NoProfile", "-NoLogo", "-NonInteractive", "-Command",
                                 "Remove-AppxPackage -Package '" + full_name + "'"};
    struct Case {
        CommandAnswer answer;
        Result result;
    };
    for (const Case& c : {Case{{0, "", ""}, {true, "Removed \"Weather\"."}},
                          Case{{1, "", "Remove-AppxPackage : Deployment failed\n"}, {false, "Remove-AppxPackage : Deployment failed"}},
                          Case{{1, "", ""}, {false, "Could not remove \"Weather\"."}}}) {
        SCOPED_TRACE(c.result.message);
        pc->answer(removal, c.answer);
        EXPECT_EQ(uninstall_app(store_app(full_name)), c.result);
    }
}

TEST_F(InstalledApps, APackageNameOutsideThePackageCharactersNeverReachesPowerShell) {
    for (const std::string bad : {"A_1'; Remove-Item C:\\ -Recurse; '", "A_1 -AllUsers", "", "A\xE2\x80\x99_1"}) {
        SCOPED_TRACE(bad);
        const Result result = uninstall_app(store_app(bad));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "Could not remove \"Weather\": its package name is not valid.");
    }
    EXPECT_TRUE(pc->command_log().empty());
}

TEST_F(InstalledApps, AnUninstallerIsJudgedByItsExitCodeAndItsOwnWords) {
    const std::string line = R"("C:\Program Files\Tool\unins000.exe" /VERYSILENT /SUPPRESSMSGBOXES)";
    struct Case {
        const char* what;
        CommandAnswer answer;
        Result result;
    };
    const std::vector<Case> cases{
        {"done", {0, "", ""}, {true, "Uninstalled \"Tool\"."}},
        {"done, restart needed", {3010, "", ""}, {true, "Uninstalled \"Tool\"."}},
        {"error output first", {1602, " out text \n", " User cancelled. \n"}, {false, "User cancelled."}},
        {"standard output next", {1603, " Fatal error during installation.\n", ""}, {false, "Fatal error during installation."}},
        {"nothing said", {1602, "", ""}, {false, "Uninstaller for \"Tool\" exited with an error."}},
        {"still waiting",
         {.hang = true},
         {false, "Uninstall of \"Tool\" is taking a while \xE2\x80\x94 check if a confirmation window opened."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer_line(line, c.answer);
        EXPECT_EQ(uninstall_app(desktop_app(line)), c.result);
    }
}

TEST_F(InstalledApps, AnUninstallerThatCannotStartGivesTheSystemsText) {
    EXPECT_EQ(uninstall_app(desktop_app("nothing.exe")),
              (Result{false, "Could not start cmd: The system cannot find the file specified."}));
    EXPECT_EQ(pc->command_log().back(), (platform::Args{"cmd", "/d", "/s", "/c", "nothing.exe"}));
}

TEST(InstalledAppsOffWindows, ListNothingAndRemoveNothing) {
    testing::OffWindows off;
    EXPECT_TRUE(scan_installed_apps().empty());
    EXPECT_EQ(uninstall_app(desktop_app("u.exe")), (Result{false, "Windows only."}));
    EXPECT_EQ(uninstall_app(store_app("A_1")), (Result{false, "Windows only."}));
    EXPECT_TRUE(off.pc->command_log().empty());
}

// ---------------------------------------------------------------- the default machine

class DefaultMachineApps : public DefaultPc {
protected:
    InstalledApp app_named(const std::string& name) {
        const std::vector<InstalledApp> apps = scan_installed_apps();
        const auto found = std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.name == name; });
        EXPECT_NE(found, apps.end()) << name;
        return found == apps.end() ? InstalledApp{} : *found;
    }
    bool listed(const std::string& name) {
        const auto names = names_of(scan_installed_apps());
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

TEST_F(DefaultMachineApps, ListsWhatWindowsListsAndHidesTheRest) {
    for (const char* shown : {"Microsoft.BingWeather", "king.com.CandyCrushSaga", "Microsoft.WindowsCalculator",
                              "7-Zip 23.01 (x64)", "Google Chrome", "Steam", "Discord", "McAfee WebAdvisor"}) {
        EXPECT_TRUE(listed(shown)) << shown;
    }
    for (const char* hidden : {"Microsoft.VCLibs.140.00", "Microsoft.WindowsStore",
                               "Microsoft.Windows.ShellExperienceHost",
                               "Microsoft Visual C++ 2022 X64 Minimum Runtime - 14.38.33135",
                               "Security Update for Microsoft Office 2016 (KB5002519) 64-Bit Edition",
                               "Security Update for Windows Recovery Environment (KB5034441)",
                               " google chrome "}) {
        EXPECT_FALSE(listed(hidden)) << hidden;
    }
    EXPECT_EQ(app_named("McAfee WebAdvisor").uninstall_ref, R"("C:\Program Files\McAfee\WebAdvisor\Uninstaller.exe" /s)");
    EXPECT_TRUE(app_named("Discord").per_user);
}

TEST_F(DefaultMachineApps, RemovedAppsAreGoneFromTheNextScanAndFailuresStay) {
    struct Case {
        const char* name;
        bool removed;
        std::string message_start;
    };
    for (const Case& c : {Case{"Microsoft.BingWeather", true, "Removed"},
                          Case{"7-Zip 23.01 (x64)", true, "Uninstalled"},
                          Case{"NVIDIA Graphics Driver 551.86", true, "Uninstalled"},
                          Case{"Microsoft.549981C3F5F10", false, "Remove-AppxPackage : Deployment failed"},
                          Case{"Epic Games Launcher", false, "Uninstaller for"},
                          Case{"MSI Afterburner 4.6.5", false, "Uninstall of"}}) {
        SCOPED_TRACE(c.name);
        const Result result = uninstall_app(app_named(c.name));
        EXPECT_EQ(result.ok, c.removed);
        EXPECT_EQ(result.message.rfind(c.message_start, 0), 0u) << result.message;
        EXPECT_EQ(listed(c.name), !c.removed);
    }
    const Result again = uninstall_app(desktop_app(R"("C:\Program Files\7-Zip\Uninstall.exe")"));
    EXPECT_EQ(again, (Result{false, R"('"C:\Program Files\7-Zip\Uninstall.exe"' is not recognized as an internal or external command,
operable program or batch file.)"}));
}

TEST_F(DefaultMachineApps, AMachineWideUninstallerNeedsAdministratorRights) {
    pc->set_elevated(false);
    EXPECT_EQ(uninstall_app(app_named("Steam")), (Result{false, "Access is denied."}));
    EXPECT_TRUE(uninstall_app(app_named("Discord")).ok);
}

}  // namespace
}  // namespace quarvel::apps
