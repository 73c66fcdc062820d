// The one executable: a worker mode, the tweak command line or the desktop
// application, on the real machine or on the simulated PC (--simulate[=DIR],
// QUARVEL_SIMULATE).

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/tweak_commands.h"
#include "app/worker_operations.h"
#include "platform/console.h"
#include "platform/native.h"
#include "platform/platform.h"
#include "platform/process_environment.h"
#include "platform/process_start.h"
#include "platform/sim/sim_discord.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_update_site.h"
#include "platform/text.h"
#include "shell/desktop.h"
#include "shell/startup_trace.h"
#include "signin/discord_auth.h"
#include "updates/update_info.h"

namespace {

using namespace quarvel;

void install_system(const app::Args& args) {
    const auto simulation = platform::sim::simulation_dir(args);
    if (!simulation) {
        platform::install(platform::make_native_system());
        return;
    }
    // Children started by the app (the workers, which a start of the simulated
    // machine's own executable runs for real) must find the same machine.
    platform::set_environment_variable("QUARVEL_SIMULATE", platform::path_utf8(*simulation));
    const auto pc = platform::sim::SimPc::create(
        {.dir = *simulation,
         .persistent = true,
         .default_machine = true,
         .real_clock = true,
         .tool_delay = platform::sim::tool_delay_from_environment(),
         .real_executable = platform::make_native_files()->own_executable(),
         .started_elevated = std::find(args.begin(), args.end(), "--elevated") != args.end(),
         .first_save_in_background = true});
    platform::install(pc->system());
    if (app::choose_mode(args) != app::Mode::Desktop) return;
    // Sign-in talks to a provider on loopback that plays Discord; the PC opens its
    // page itself, as a browser would. It serves until the process ends.
    static const auto discord = platform::sim::SimDiscord::start(*pc);
    if (discord) {
        signin::use_discord_endpoints(signin::DiscordEndpoints::on_hosts(discord->base_url(), discord->base_url()));
    }
    // The maker's site with a newer release, on loopback too.
    static const auto update_site = platform::sim::SimUpdateSite::start(*pc);
    if (update_site) updates::use_update_site({update_site->manifest_url(), update_site->page_url()});
}

}  // namespace

int main(int argc, char** argv) {
    shell::StartupTrace& trace = shell::startup_trace();
    trace.add("loading the program", 0, trace.now_ms());
    platform::harden_dll_search();
    const app::Args args = platform::process_arguments(argc, argv);
    updates::remember_update_arguments(args);
    {
        shell::TracedPhase phase("machine set-up");
        install_system(args);
    }
    if (app::auto_elevate_on_launch(args)) return 0;

    switch (app::choose_mode(args)) {
        case app::Mode::NvapiWorker: return app::run_nvapi_worker(args, app::worker_operations());
        case app::Mode::RevertAllWorker: return app::run_revert_all_worker(app::worker_operations());
        case app::Mode::Tweaks:
            platform::attach_parent_console();
            return app::run_tweaks_command(args, {std::cout, std::cerr});
        case app::Mode::Desktop: break;
    }
    return shell::run_desktop(argc, argv);
}
