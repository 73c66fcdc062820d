// Installed applications on the simulated PC. Store packages live in the machine's
// state and answer Get-AppxPackage in Windows PowerShell 5.1's JSON shape (a single
// package as an object, none as no output at all); Remove-AppxPackage takes one
// away or fails the way the deployment service does. Desktop programs are Uninstall
// keys of the registry, as on Windows, in all three roots; each registered line is
// an uninstaller the `cmd` handler knows, and one that succeeds takes its key away.

#include "platform/sim/sim_apps.h"

#include "platform/sim/sim_tool_text.h"

namespace quarvel::platform::sim {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* RUN_KEY = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* UNINSTALL_64 = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)";
constexpr const char* UNINSTALL_32 = R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall)";
constexpr const char* UNINSTALL_USER = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)";

// ---- startup entries

// The user's own startup entries, as the programs write them on install; the
// machine-wide ones are Windows' and the audio driver's.
void seed_run_entries(SimPc& pc) {
    const auto user = [&](const char* name, const char* command) {
        pc.set_value(Hive::HKCU, RUN_KEY, name, RegType::Sz, std::string(command));
    };
    user("Steam", R"("C:\Program Files (x86)\Steam\steam.exe" -silent)");
    user("Discord", R"("C:\Users\Player\AppData\Local\Discord\Update.exe" --processStart Discord.exe)");
    user("OneDrive", R"("C:\Program Files\Microsoft OneDrive\OneDrive.exe" /background)");
    user("EpicGamesLauncher",
         R"("C:\Program Files (x86)\Epic Games\Launcher\Portal\Binaries\Win64\EpicGamesLauncher.exe" -silent)");
    user("Spotify", R"("C:\Users\Player\AppData\Roaming\Spotify\Spotify.exe" --autostart --minimized)");
    pc.set_value(Hive::HKLM, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", "SecurityHealth",
                 RegType::ExpandSz, std::string(R"(%windir%\system32\SecurityHealthSystray.exe)"));
    pc.set_value(Hive::HKLM, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", "RtkAudUniversalService",
                 RegType::Sz, std::string(R"("C:\Windows\System32\RtkAudUService64.exe" -background)"));
}

// ---- Store packages

struct Package {
    const char* name;
    const char* full_name;
    bool framework = false;
    bool non_removable = false;
    bool system_signed = false;
    // The deployment service's refusal, as Remove-AppxPackage prints it.
    const char* refusal = nullptr;
};

constexpr const char* CORTANA_REFUSAL =
    "Remove-AppxPackage : Deployment failed with HRESULT: 0x80073CFA, Removal failed. Please contact your software "
    "vendor. (Exception from HRESULT: 0x80073CFA)\n"
    "error 0x80070032: AppX Deployment Remove operation on package "
    "Microsoft.549981C3F5F10_4.2308.1005.0_x64__8wekyb3d8bbwe from: C:\\Program "
    "Files\\WindowsApps\\Microsoft.549981C3F5F10_4.2308.1005.0_x64__8wekyb3d8bbwe failed. This app is part of "
    "Windows and cannot be uninstalled on a per-user basis.\n"
    "At line:1 char:1\n"
    "+ Remove-AppxPackage -Package 'Microsoft.549981C3F5F10_4.2308.1005.0_x64__8w ...\n"
    "+ ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "    + CategoryInfo          : WriteError: (Microsoft.549981...x64__8wekyb3d8bbwe:String) [Remove-AppxPackage], "
    "IOException\n"
    "    + FullyQualifiedErrorId : DeploymentError,Microsoft.Windows.Appx.PackageManager.Commands.RemoveAppxPackageCommand\n";

const Package PACKAGES[] = {
    {"Microsoft.BingNews", "Microsoft.BingNews_4.55.62231.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.BingWeather", "Microsoft.BingWeather_4.53.51361.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.GetHelp", "Microsoft.GetHelp_10.2308.12552.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.Getstarted", "Microsoft.Getstarted_10.2312.1.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.MicrosoftSolitaireCollection",
     "Microsoft.MicrosoftSolitaireCollection_4.18.12190.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.Todos", "Microsoft.Todos_2.114.7122.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.ZuneMusic", "Microsoft.ZuneMusic_11.2312.4.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.549981C3F5F10", "Microsoft.549981C3F5F10_4.2308.1005.0_x64__8wekyb3d8bbwe", false, false, false,
     CORTANA_REFUSAL},
    {"king.com.CandyCrushSaga", "king.com.CandyCrushSaga_1.2650.1.0_x86__kgqvnymyfvs32"},
    {"SpotifyAB.SpotifyMusic", "SpotifyAB.SpotifyMusic_1.229.307.0_x64__zpdnekdrzrea0"},
    {"Clipchamp.Clipchamp", "Clipchamp.Clipchamp_2.9.1.0_neutral__yxz26nhyzhsrt"},
    {"Microsoft.WindowsCalculator", "Microsoft.WindowsCalculator_11.2311.0.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.WindowsTerminal", "Microsoft.WindowsTerminal_1.18.3181.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.XboxGamingOverlay", "Microsoft.XboxGamingOverlay_7.224.1301.0_x64__8wekyb3d8bbwe"},
    {"Microsoft.WindowsStore", "Microsoft.WindowsStore_22312.1401.5.0_x64__8wekyb3d8bbwe", false, true},
    {"Microsoft.VCLibs.140.00", "Microsoft.VCLibs.140.00_14.0.33519.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.UI.Xaml.2.8", "Microsoft.UI.Xaml.2.8_8.2310.30001.0_x64__8wekyb3d8bbwe", true},
    {"Microsoft.Windows.ShellExperienceHost",
     "Microsoft.Windows.ShellExperienceHost_10.0.22621.2506_neutral_neutral_cw5n1h2txyewy", false, false, true},
};

ordered_json& packages(SimPc& pc) {
    auto& list = pc.state()["apps"]["appx"];
    if (!list.is_array()) list = ordered_json::array();
    return list;
}

void seed_packages(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    auto& list = packages(pc);
    for (const Package& package : PACKAGES) {
        ordered_json record{{"Name", package.name},
                            {"PackageFullName", package.full_name},
                            {"IsFramework", package.framework},
                            {"NonRemovable", package.non_removable},
                            {"SignatureKind", package.system_signed ? "System" : "Store"}};
        if (package.refusal) record["refusal"] = package.refusal;
        list.push_back(std::move(record));
    }
    pc.changed();
}

// The script's own filter decides which packages it lists.
CommandAnswer list_packages(SimPc& pc, const std::string& script) {
    const bool skip_frameworks = contains(script, "-not $_.IsFramework");
    const bool skip_non_removable = contains(script, "-not $_.NonRemovable");
    const bool skip_system = contains(script, "$_.SignatureKind -ne 'System'");
    std::lock_guard guard(pc.lock());
    ordered_json listed = ordered_json::array();
    for (const auto& package : packages(pc)) {
        if (skip_frameworks && package.value("IsFramework", false)) continue;
        if (skip_non_removable && package.value("NonRemovable", false)) continue;
        if (skip_system && package.value("SignatureKind", "") == "System") continue;
        listed.push_back({{"Name", package["Name"]}, {"PackageFullName", package["PackageFullName"]}});
    }
    return {0, as_json_output(listed), ""};
}

std::string not_found(const std::string& full_name) {
    return "Remove-AppxPackage : Deployment failed with HRESULT: 0x80073CF1, Package was not found. (Exception from "
           "HRESULT: 0x80073CF1)\nerror 0x80073CF1: Windows cannot remove " +
           full_name +
           " because the current user does not have that package installed. Use Get-AppxPackage to see the list of "
           "packages installed.\n";
}

CommandAnswer remove_package(SimPc& pc, const std::string& script) {
    const std::vector<std::string> literals = quoted_literals(script);
    if (literals.size() != 1) {
        return {1, "", "Remove-AppxPackage : Cannot bind argument to parameter 'Package' because it is null.\n"};
    }
    const std::string& full_name = literals.front();
    std::lock_guard guard(pc.lock());
    auto& list = packages(pc);
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (ascii_lower(it->value("PackageFullName", "")) != ascii_lower(full_name)) continue;
        if (it->contains("refusal")) return {1, "", (*it)["refusal"].get<std::string>()};
        list.erase(it);
        pc.changed();
        return {0, "", ""};
    }
    return {1, "", not_found(full_name)};
}

std::optional<CommandAnswer> powershell(SimPc& pc, const Args& args) {
    if (args.size() < 2) return std::nullopt;
    const std::string& script = args.back();
    if (contains(script, "Get-AppxPackage") && contains(script, "ConvertTo-Json")) return list_packages(pc, script);
    if (script.rfind("Remove-AppxPackage ", 0) == 0) return remove_package(pc, script);
    return std::nullopt;
}

// ---- desktop programs

// How a registered uninstaller behaves when the shell runs its line.
enum class Uninstaller { Done, DoneRestart, UserCancelled, WaitsInItsWindow };

struct UninstallEntry {
    Hive hive;
    const char* root;
    const char* sub_key;
    std::vector<std::pair<const char*, RegValue>> values;
    Uninstaller behaviour = Uninstaller::Done;
};

std::vector<UninstallEntry> uninstall_entries() {
    using V = std::vector<std::pair<const char*, RegValue>>;
    const auto kb = [](std::uint64_t size) { return RegValue{size}; };
    const auto text = [](const char* value) { return RegValue{std::string(value)}; };
    return {
        {Hive::HKLM, UNINSTALL_64, "7-Zip",
         V{{"DisplayName", text("7-Zip 23.01 (x64)")},
           {"Publisher", text("Igor Pavlov")},
           {"UninstallString", text(R"("C:\Program Files\7-Zip\Uninstall.exe")")},
           {"EstimatedSize", kb(5623)}}},
        {Hive::HKLM, UNINSTALL_64, "{B2FE1952-0186-46C3-BAEC-A80AA35AC5B8}_Display.Driver",
         V{{"DisplayName", text("NVIDIA Graphics Driver 551.86")},
           {"Publisher", text("NVIDIA Corporation")},
           {"UninstallString",
            text(R"("C:\Windows\SysWOW64\RunDll32.EXE" "C:\Program Files\NVIDIA Corporation\Installer2\InstallerCore\NVI2.DLL",UninstallPackage Display.Driver)")},
           {"EstimatedSize", kb(1363148)}},
         Uninstaller::DoneRestart},
        {Hive::HKLM, UNINSTALL_64, "McAfee WebAdvisor",
         V{{"DisplayName", text("McAfee WebAdvisor")},
           {"Publisher", text("McAfee, LLC")},
           {"UninstallString", text(R"("C:\Program Files\McAfee\WebAdvisor\Uninstaller.exe")")},
           {"QuietUninstallString", text(R"("C:\Program Files\McAfee\WebAdvisor\Uninstaller.exe" /s)")},
           {"EstimatedSize", kb(48230)}}},
        {Hive::HKLM, UNINSTALL_64, "{8A69D345-D564-463C-AFF1-A69D9E530F96}",
         V{{"DisplayName", text("Google Chrome")},
           {"Publisher", text("Google LLC")},
           {"UninstallString",
            text(R"("C:\Program Files\Google\Chrome\Application\120.0.6099.130\Installer\setup.exe" --uninstall --channel=stable --system-level --verbose-logging)")},
           {"EstimatedSize", kb(412000)}}},
        // The bundle is listed; the MSI package inside it hides itself.
        {Hive::HKLM, UNINSTALL_64, "{e7802eac-3305-4da0-9378-e55d1ed05518}",
         V{{"DisplayName", text("Microsoft Visual C++ 2015-2022 Redistributable (x64) - 14.38.33135")},
           {"Publisher", text("Microsoft Corporation")},
           {"UninstallString",
            text(R"("C:\ProgramData\Package Cache\{e7802eac-3305-4da0-9378-e55d1ed05518}\VC_redist.x64.exe"  /uninstall)")},
           {"QuietUninstallString",
            text(R"("C:\ProgramData\Package Cache\{e7802eac-3305-4da0-9378-e55d1ed05518}\VC_redist.x64.exe" /uninstall /quiet)")},
           {"EstimatedSize", kb(20512)}}},
        {Hive::HKLM, UNINSTALL_64, "{C0FEB2F8-1C2A-4D2D-8D7E-0B2C2A4E6C11}",
         V{{"DisplayName", text("Microsoft Visual C++ 2022 X64 Minimum Runtime - 14.38.33135")},
           {"Publisher", text("Microsoft Corporation")},
           {"UninstallString", text("MsiExec.exe /X{C0FEB2F8-1C2A-4D2D-8D7E-0B2C2A4E6C11}")},
           {"SystemComponent", kb(1)},
           {"EstimatedSize", kb(2280)}}},
        // Windows Installer patches: a component of their product, or on their own
        // with a release type that has a blank in it.
        {Hive::HKLM, UNINSTALL_64, "{90160000-0011-0000-1000-0000000FF1CE}_Office16.PROPLUS_{4B6E2F12-5A7D}",
         V{{"DisplayName", text("Security Update for Microsoft Office 2016 (KB5002519) 64-Bit Edition")},
           {"Publisher", text("Microsoft")},
           {"ParentKeyName", text("Office16.PROPLUS")},
           {"ReleaseType", text("Security Update")},
           {"UninstallString", text("msiexec /package {90160000-0011-0000-1000-0000000FF1CE} /uninstall "
                                    "{4B6E2F12-5A7D-4D5E-9B0A-6E1C3B2D4F10}")}}},
        {Hive::HKLM, UNINSTALL_64, "{5E3C2B1A-7F4D-4C2B-9A1E-3D2C1B0A9F8E}.KB5034441",
         V{{"DisplayName", text("Security Update for Windows Recovery Environment (KB5034441)")},
           {"Publisher", text("Microsoft Corporation")},
           {"ReleaseType", text("Security Update")},
           {"UninstallString", text("MsiExec.exe /package {5E3C2B1A-7F4D-4C2B-9A1E-3D2C1B0A9F8E} /uninstall "
                                    "{7A1B2C3D-4E5F-4061-8273-9485A6B7C8D9}")}}},
        {Hive::HKLM, UNINSTALL_64, "AddressBook", V{}},
        {Hive::HKLM, UNINSTALL_64, "Connection Manager", V{{"SystemComponent", kb(1)}}},
        // The 32-bit root: a leftover entry of Chrome under another spelling, and programs of their own.
        {Hive::HKLM, UNINSTALL_32, "Google Chrome",
         V{{"DisplayName", text(" google chrome ")},
           {"Publisher", text("Google LLC")},
           {"UninstallString",
            text(R"("C:\Program Files (x86)\Google\Chrome\Application\109.0.5414.120\Installer\setup.exe" --uninstall --system-level)")}}},
        {Hive::HKLM, UNINSTALL_32, "Steam",
         V{{"DisplayName", text("Steam")},
           {"Publisher", text("Valve Corporation")},
           {"UninstallString", text(R"("C:\Program Files (x86)\Steam\uninstall.exe")")},
           {"EstimatedSize", kb(367001)}}},
        {Hive::HKLM, UNINSTALL_32, "{A7BBC0A6-3DB0-41CC-BCED-DDFC5D4F3060}",
         V{{"DisplayName", text("Epic Games Launcher")},
           {"Publisher", text("Epic Games, Inc.")},
           {"UninstallString", text("MsiExec.exe /X{A7BBC0A6-3DB0-41CC-BCED-DDFC5D4F3060}")},
           {"EstimatedSize", kb(253000)}},
         Uninstaller::UserCancelled},
        {Hive::HKLM, UNINSTALL_32, "Afterburner",
         V{{"DisplayName", text("MSI Afterburner 4.6.5")},
           {"Publisher", text("MSI Co., LTD")},
           {"UninstallString", text(R"(C:\Program Files (x86)\MSI Afterburner\uninstall.exe)")},
           {"EstimatedSize", kb(53248)}},
         Uninstaller::WaitsInItsWindow},
        {Hive::HKLM, UNINSTALL_32, "WildTangent wildgames Master Uninstall",
         V{{"DisplayName", text("WildTangent Games")},
           {"Publisher", text("WildTangent")},
           {"UninstallString",
            text(R"("C:\Program Files (x86)\WildTangent Games\Integration\uninstaller.exe" /silent)")},
           {"EstimatedSize", kb(7168)}}},
        // Per-user programs: installed without administrator rights.
        {Hive::HKCU, UNINSTALL_USER, "Discord",
         V{{"DisplayName", text("Discord")},
           {"Publisher", text("Discord Inc.")},
           {"UninstallString", text(R"("C:\Users\Player\AppData\Local\Discord\Update.exe" --uninstall)")},
           {"EstimatedSize", kb(93184)}}},
        {Hive::HKCU, UNINSTALL_USER, "Spotify",
         V{{"DisplayName", text("Spotify")},
           {"Publisher", text("Spotify AB")},
           {"UninstallString", text(R"(C:\Users\Player\AppData\Roaming\Spotify\Spotify.exe /uninstall)")},
           {"QuietUninstallString",
            text(R"(C:\Users\Player\AppData\Roaming\Spotify\Spotify.exe /uninstall /silent)")},
           {"EstimatedSize", kb(355123)}}},
    };
}

const char* behaviour_word(Uninstaller behaviour) {
    switch (behaviour) {
        case Uninstaller::Done: return "done";
        case Uninstaller::DoneRestart: return "restart";
        case Uninstaller::UserCancelled: return "cancelled";
        case Uninstaller::WaitsInItsWindow: return "waits";
    }
    return "done";
}

RegType type_of(const RegValue& value) {
    return std::holds_alternative<std::uint64_t>(value) ? RegType::Dword : RegType::Sz;
}

// Every registered line, with the key it belongs to and how its uninstaller ends.
void seed_desktop_programs(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    auto& lines = pc.state()["apps"]["uninstallers"];
    if (!lines.is_array()) lines = ordered_json::array();
    for (const UninstallEntry& entry : uninstall_entries()) {
        const std::string key = std::string(entry.root) + "\\" + entry.sub_key;
        if (entry.values.empty()) pc.set_value(entry.hive, key, "", RegType::Sz, std::string());
        for (const auto& [name, value] : entry.values) {
            pc.set_value(entry.hive, key, name, type_of(value), value);
            if (std::string_view(name).find("UninstallString") == std::string_view::npos) continue;
            lines.push_back({{"line", std::get<std::string>(value)},
                             {"hive", entry.hive == Hive::HKCU ? "HKCU" : "HKLM"},
                             {"key", key},
                             {"behaviour", behaviour_word(entry.behaviour)}});
        }
    }
    pc.changed();
}

// What cmd says when the program of a line is gone: its first word, quotes and all.
std::string not_recognized(const std::string& line) {
    std::string program = line.substr(0, line.find(' '));
    if (!line.empty() && line.front() == '"') {
        const std::size_t close = line.find('"', 1);
        program = line.substr(0, close == std::string::npos ? line.size() : close + 1);
    }
    return "'" + program + "' is not recognized as an internal or external command,\noperable program or batch file.\n";
}

// `cmd /d /s /c <line>`: the uninstaller a registered line names. A line the
// machine does not know is left to other handlers.
std::optional<CommandAnswer> run_uninstaller(SimPc& pc, const Args& args) {
    if (args.size() != 5 || ascii_lower(args[1]) != "/d" || ascii_lower(args[2]) != "/s" ||
        ascii_lower(args[3]) != "/c") {
        return std::nullopt;
    }
    std::lock_guard guard(pc.lock());
    for (auto& known : pc.state()["apps"]["uninstallers"]) {
        if (known.value("line", "") != args[4]) continue;
        if (known.value("gone", false)) return CommandAnswer{1, "", not_recognized(args[4])};
        const std::string behaviour = known.value("behaviour", "done");
        if (behaviour == "waits") return CommandAnswer{.hang = true};
        // The user pressed Cancel in the installer's window: Windows Installer's 1602.
        if (behaviour == "cancelled") return CommandAnswer{1602, "", ""};
        const Hive hive = known.value("hive", "") == "HKCU" ? Hive::HKCU : Hive::HKLM;
        // A per-machine uninstaller needs the rights to remove what it installed.
        if (hive == Hive::HKLM && !pc.elevated()) return CommandAnswer{5, "", "Access is denied.\n"};
        pc.remove_key(hive, known.value("key", ""));
        for (auto& line : pc.state()["apps"]["uninstallers"]) {
            if (line.value("key", "") == known.value("key", "")) line["gone"] = true;
        }
        pc.changed();
        return CommandAnswer{behaviour == "restart" ? 3010 : 0, "", ""};
    }
    return std::nullopt;
}

}  // namespace

void seed_apps_machine(SimPc& pc) {
    seed_run_entries(pc);
    seed_packages(pc);
    seed_desktop_programs(pc);
}

void teach_app_tools(SimPc& pc) {
    pc.handle("powershell", [&pc](const Args& args) { return powershell(pc, args); });
    pc.handle("cmd", [&pc](const Args& args) { return run_uninstaller(pc, args); });
}

}  // namespace quarvel::platform::sim
