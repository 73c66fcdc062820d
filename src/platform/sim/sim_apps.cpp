#include "platform/sim/sim_apps.h"

namespace quarvel::platform::sim {

namespace {

constexpr const char* RUN_KEY = R"(Software\Microsoft\Windows\CurrentVersion\Run)";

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

}  // namespace

void seed_apps_machine(SimPc& pc) { seed_run_entries(pc); }

}  // namespace quarvel::platform::sim
