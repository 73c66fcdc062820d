#include "platform/sim/sim_apps.h"
#include "platform/sim/sim_firmware.h"
#include "platform/sim/sim_games.h"
#include "platform/sim/sim_metrics.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_graphics.h"
#include "platform/sim/sim_integration.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_restore.h"
#include "platform/sim/sim_tweaks.h"

namespace quarvel::platform::sim {

namespace {

// Who the machine is: the version keys every diagnostic reads first.
void seed_windows_identity(SimPc& pc) {
    const std::string version = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)";
    pc.set_value(Hive::HKLM, version, "ProductName", RegType::Sz, std::string("Windows 11 Pro"));
    pc.set_value(Hive::HKLM, version, "DisplayVersion", RegType::Sz, std::string("23H2"));
    pc.set_value(Hive::HKLM, version, "CurrentBuild", RegType::Sz, std::string("22631"));
    pc.set_value(Hive::HKLM, version, "UBR", RegType::Dword, std::uint64_t{4169});
    pc.set_value(Hive::HKLM, version, "EditionID", RegType::Sz, std::string("Professional"));
    pc.set_value(Hive::HKLM, R"(SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName)", "ComputerName",
                 RegType::Sz, std::string("BATTLESTATION"));
    pc.set_value(Hive::HKCU, R"(Volatile Environment)", "USERNAME", RegType::Sz, std::string("Player"));
}

}  // namespace

void seed_default_machine(SimPc& pc) {
    seed_windows_identity(pc);
    seed_tweaks_machine(pc);
    seed_apps_machine(pc);
    seed_firmware_machine(pc);
    seed_metrics_machine(pc);
    seed_games_machine(pc);
    seed_network_machine(pc);
    seed_restore_machine(pc);
    seed_graphics_machine(pc);
}

void teach_default_tools(SimPc& pc) {
    teach_tweak_tools(pc);
    teach_firmware_tools(pc);
    teach_metrics_tools(pc);
    teach_app_tools(pc);
    teach_network_tools(pc);
    teach_restore_tools(pc);
    teach_graphics_tools(pc);
    teach_integration_tools(pc);
}

}  // namespace quarvel::platform::sim
