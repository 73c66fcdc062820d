#pragma once

// What the simulated PC knows of installed applications and startup entries: the
// per-user and machine-wide Run keys, the three Uninstall roots with the kinds of
// entries Windows keeps there (32-bit duplicates, patches, hidden components, quiet
// lines), the Store packages that Get-AppxPackage lists, and the uninstallers the
// registered lines name (they end with 0, 3010, 1602, or wait in their window).
//
// Machine state kept under SimPc::state():
//   "apps": { "appx": [ { "Name", "PackageFullName", "IsFramework", "NonRemovable",
//                         "SignatureKind", "refusal"? } ],
//             "uninstallers": [ { "line", "hive", "key", "behaviour", "gone"? } ] }

#include "platform/sim/sim_pc.h"

namespace quarvel::platform::sim {

void seed_apps_machine(SimPc& pc);

void teach_app_tools(SimPc& pc);

}  // namespace quarvel::platform::sim
