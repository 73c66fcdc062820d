#include "platform/sim/sim_tweaks.h"

#include <fstream>

namespace quarvel::platform::sim {

namespace {

namespace fs = std::filesystem;

constexpr const char* EXPLORER_ADVANCED = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";
constexpr const char* CONTENT_DELIVERY = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)";

void dword(SimPc& pc, Hive hive, const std::string& path, const std::string& name, std::uint32_t value) {
    pc.set_value(hive, path, name, RegType::Dword, std::uint64_t{value});
}

void text(SimPc& pc, Hive hive, const std::string& path, const std::string& name, const std::string& value) {
    pc.set_value(hive, path, name, RegType::Sz, value);
}

// Windows' own defaults for the values the general tweaks own. Policy values that
// Windows leaves absent stay absent (only their keys are there where Windows has them).
void seed_tweak_registry(SimPc& pc) {
    constexpr Hive HKCU = Hive::HKCU;
    constexpr Hive HKLM = Hive::HKLM;
    dword(pc, HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\PushNotifications)", "ToastEnabled", 1);
    text(pc, HKCU, R"(Control Panel\Desktop\WindowMetrics)", "MinAnimate", "1");
    dword(pc, HKCU, EXPLORER_ADVANCED, "TaskbarAnimations", 1);
    dword(pc, HKCU, R"(System\GameConfigStore)", "GameDVR_Enabled", 1);
    dword(pc, HKCU, R"(System\GameConfigStore)", "GameDVR_FSEBehaviorMode", 2);
    dword(pc, HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\GameDVR)", "AppCaptureEnabled", 1);
    dword(pc, HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications)", "GlobalUserDisabled",
          0);
    dword(pc, HKLM, R"(SYSTEM\CurrentControlSet\Control\Session Manager\Power)", "HiberbootEnabled", 1);
    dword(pc, HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\AdvertisingInfo)", "Enabled", 1);
    text(pc, HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore\location)",
         "Value", "Allow");
    dword(pc, HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Search)", "SearchboxTaskbarMode", 1);
    dword(pc, HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Search)", "CortanaConsent", 1);
    dword(pc, HKCU, EXPLORER_ADVANCED, "TaskbarDa", 1);
    dword(pc, HKCU, EXPLORER_ADVANCED, "TaskbarMn", 1);
    dword(pc, HKCU, CONTENT_DELIVERY, "SystemPaneSuggestionsEnabled", 1);
    dword(pc, HKCU, CONTENT_DELIVERY, "SubscribedContent-338388Enabled", 1);
    dword(pc, HKCU, CONTENT_DELIVERY, "SoftLandingEnabled", 1);
    dword(pc, HKCU, EXPLORER_ADVANCED, "HideFileExt", 1);
    dword(pc, HKCU, EXPLORER_ADVANCED, "Hidden", 2);
    const std::string memory = R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";
    dword(pc, HKLM, memory + R"(\PrefetchParameters)", "EnablePrefetcher", 3);
    dword(pc, HKLM, memory, "LargeSystemCache", 0);
    text(pc, HKCU, R"(Control Panel\Mouse)", "MouseSpeed", "1");
    text(pc, HKCU, R"(Control Panel\Mouse)", "MouseThreshold1", "6");
    text(pc, HKCU, R"(Control Panel\Mouse)", "MouseThreshold2", "10");
    text(pc, HKCU, R"(Control Panel\Accessibility\StickyKeys)", "Flags", "510");
    text(pc, HKCU, R"(Control Panel\Accessibility\Keyboard Response)", "Flags", "126");
    text(pc, HKCU, R"(Control Panel\Accessibility\ToggleKeys)", "Flags", "62");
    // Game Mode lives here; Windows creates the key with the Xbox app.
    dword(pc, HKCU, R"(Software\Microsoft\GameBar)", "AllowAutoGameMode", 1);
    dword(pc, HKCU, R"(Software\Microsoft\GameBar)", "AutoGameModeEnabled", 1);
}

void seed_services(SimPc& pc) {
    const std::string svchost = R"(C:\WINDOWS\system32\svchost.exe -k )";
    add_service(pc, {"bthserv", "Bluetooth Support Service", 3, true, false, 0x20, svchost + "LocalService -p"});
    add_service(pc, {"WSearch", "Windows Search", 2, true, true, 0x10,
                     R"(C:\WINDOWS\system32\SearchIndexer.exe /Embedding)"});
    add_service(pc, {"SysMain", "SysMain", 2, true, false, 0x20, svchost + "LocalSystemNetworkRestricted -p"});
    add_service(pc, {"Ndu", "Windows Network Data Usage Monitoring Driver", 2, true, false, 1,
                     R"(system32\drivers\Ndu.sys)"});
    add_service(pc, {"DiagTrack", "Connected User Experiences and Telemetry", 2, true, false, 0x10,
                     svchost + "utcsvc -p"});
    add_service(pc, {"Spooler", "Print Spooler", 2, true, false, 0x10, R"(C:\WINDOWS\System32\spoolsv.exe)"});
}

void seed_processes(SimPc& pc) {
    for (const char* name : {"System", "explorer", "Discord", "Discord", "steam", "steamwebhelper", "Spotify",
                             "OneDrive", "chrome"}) {
        add_process(pc, name);
    }
    // Runs as SYSTEM: a user's tool may not change its priority.
    add_process(pc, "SearchIndexer", true);
}

void seed_disks(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    pc.state()["disks"] = {
        {{"friendly_name", "Samsung SSD 980 PRO 1TB"}, {"model", "Samsung SSD 980 PRO 1TB"},
         {"media_type", 4}, {"health_status", 0}, {"status", "OK"}},
        {{"friendly_name", "ST2000DM008-2FR102"}, {"model", "ST2000DM008-2FR102"},
         {"media_type", 3}, {"health_status", 0}, {"status", "OK"}},
    };
    pc.state()["network"]["dns_cache"] = {"discord.com", "steampowered.com", "api.steampowered.com"};
    pc.changed();
}

void write_file(const fs::path& path, std::uintmax_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
}

// A lived-in temp folder: leftovers of installers and updates, and two logs that
// running programs keep open.
void seed_temp_folder(SimPc& pc) {
    const fs::path temp = pc.folder(KnownFolder::Temp);
    write_file(temp / "~DF8C3A51B2E7.tmp", 262144);
    write_file(temp / "chrome_installer.log", 49152);
    write_file(temp / "SteamSetup_5f2c.exe", 3145728);
    write_file(temp / "NVIDIA Corporation" / "NV_Cache" / "nvcache.bin", 1048576);
    write_file(temp / "MpCmdRun.log", 65536);
    write_file(temp / "wctA4F1.tmp", 131072);
    pc.mark_in_use(temp / "MpCmdRun.log");
    pc.mark_in_use(temp / "wctA4F1.tmp");
}

void seed_recycle_bin(SimPc& pc) {
    const fs::path bin = pc.recycle_bin_folder() / "S-1-5-21-3623811015-3361044348-30300820-1001";
    write_file(bin / "$RQ4K2ZP.png", 524288);
    write_file(bin / "$IQ4K2ZP.png", 544);
    write_file(bin / "$R8H1C0D" / "old_save.dat", 2097152);
    write_file(bin / "$I8H1C0D", 552);
}

}  // namespace

void seed_tweaks_machine(SimPc& pc) {
    seed_tweak_registry(pc);
    seed_services(pc);
    seed_power_schemes(pc);
    seed_processes(pc);
    seed_disks(pc);
    seed_temp_folder(pc);
    seed_recycle_bin(pc);
}

void teach_tweak_tools(SimPc& pc) {
    teach_service_control(pc);
    teach_power_schemes(pc);
    teach_tweak_scripts(pc);
}

}  // namespace quarvel::platform::sim
