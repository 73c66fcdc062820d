#include "shell/page_registry.h"

#include "pages/about_page.h"
#include "pages/benchmark_page.h"
#include "pages/bios_page.h"
#include "pages/debloat_page.h"
#include "pages/game_library_page.h"
#include "pages/general_tweaks_page.h"
#include "pages/graphics_page.h"
#include "pages/home_page.h"
#include "pages/pc_scan_page.h"
#include "pages/networking_page.h"
#include "pages/repair_boost_pages.h"
#include "pages/safe_secure_page.h"
#include "pages/settings_page.h"
#include "pages/startup_apps_page.h"
#include "pages/system_restore_page.h"
#include "pages/update_banner.h"

// The pages of this build and the jobs they give the dashboard's start-up timers.
// A page unit declares its entry in its own header and adds it here under its page
// key; a key without an entry opens as its title over an empty panel.

namespace quarvel::shell {

DashboardParts dashboard_parts() {
    DashboardParts parts;
    pages::add_general_tweaks_page(parts);
    pages::add_home_page(parts);
    pages::add_pc_scan_page(parts);
    pages::add_networking_page(parts);
    pages::add_graphics_page(parts);
    pages::add_repair_boost_pages(parts);
    pages::add_safe_secure_page(parts);
    pages::add_bios_page(parts);
    pages::add_benchmark_page(parts);
    pages::add_debloating_page(parts);
    pages::add_startup_apps_page(parts);
    pages::add_game_library_page(parts);
    pages::add_system_restore_page(parts);
    pages::add_settings_page(parts);
    pages::add_about_page(parts);
    pages::add_update_checks(parts);
    return parts;
}

}  // namespace quarvel::shell
