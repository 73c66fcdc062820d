// One simulated PC: made fresh or restored from its folder, and put together as a
// System from its parts (sim_registry.cpp, sim_processes.cpp, sim_elevation.cpp,
// sim_shell.cpp, sim_files.cpp, sim_clock.cpp, saved by sim_machine_file.cpp).

#include "platform/sim/sim_pc.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <random>

#include "platform/native.h"
#include "platform/sim/sim_parts.h"
#include "platform/sim/sim_tool_text.h"
#include "platform/sim/sim_metrics.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_graphics.h"
#include "platform/text.h"

namespace quarvel::platform::sim {

namespace fs = std::filesystem;

namespace {

// Only names scratch files and folders; nothing secret depends on it.
std::string random_tag() {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    return std::to_string(seed()) + "-" + std::to_string(counter++);
}

fs::path fresh_temp_dir() {
    const auto name = "quarvel-sim-" + random_tag();
    fs::path dir = fs::temp_directory_path() / name;
    fs::create_directories(dir);
    return dir;
}

}  // namespace

std::shared_ptr<SimPc> SimPc::create(StartOptions options) {
    std::shared_ptr<SimPc> pc(new SimPc(std::move(options)));
    teach_default_tools(*pc);
    pc->holding_saves_ = true;
    if (pc->options_.persistent) {
        pc->load();
    } else if (pc->options_.default_machine) {
        seed_default_machine(*pc);
    }
    pc->holding_saves_ = false;
    if (pc->options_.persistent && pc->options_.first_save_in_background) {
        pc->first_save_ = std::thread([machine = pc.get()] { machine->save(); });
    } else {
        pc->save();
    }
    return pc;
}

SimPc::SimPc(StartOptions options)
    : options_(std::move(options)),
      hkcu_(std::make_unique<Key>()),
      hklm_(std::make_unique<Key>()),
      manual_now_(std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + std::chrono::hours{18}),
      manual_steady_(std::chrono::hours{24}),
      registry_(std::make_unique<SimRegistry>(*this)),
      processes_(std::make_unique<SimProcesses>(*this)),
      elevation_(std::make_unique<SimElevation>(*this)),
      shell_(std::make_unique<SimShell>(*this)),
      files_(std::make_unique<SimFiles>(*this)),
      clock_(std::make_unique<SimClock>(*this)) {
    save_tag_ = random_tag();
    if (!options_.real_executable.empty()) real_processes_ = make_native_processes();
    if (options_.dir.empty()) {
        dir_ = fresh_temp_dir();
        owns_dir_ = true;
    } else {
        dir_ = options_.dir;
        fs::create_directories(dir_);
    }
    for (KnownFolder f : {KnownFolder::Home, KnownFolder::Temp, KnownFolder::Downloads, KnownFolder::Desktop,
                          KnownFolder::System32, KnownFolder::ProgramData, KnownFolder::ProgramFiles}) {
        std::error_code ignored;
        fs::create_directories(folder(f), ignored);
    }
}

SimPc::~SimPc() {
    if (first_save_.joinable()) first_save_.join();
    if (owns_dir_) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

std::shared_ptr<System> SimPc::system() {
    auto self = shared_from_this();
    auto system = std::make_shared<System>();
    system->windows = true;
    system->processes = std::shared_ptr<Processes>(self, processes_.get());
    system->registry = std::shared_ptr<Registry>(self, registry_.get());
    system->elevation = std::shared_ptr<Elevation>(self, elevation_.get());
    system->shell = std::shared_ptr<Shell>(self, shell_.get());
    system->files = std::shared_ptr<Files>(self, files_.get());
    system->clock = std::shared_ptr<Clock>(self, clock_.get());
    // The machine's remote parties are real servers on loopback, reached for real.
    system->http = make_native_http();
    system->crypto = make_native_crypto();
    system->metrics = make_sim_metrics(self, system->clock);
    system->net = make_sim_net(self);
    system->nvapi = make_sim_nvapi(self);
    return system;
}

std::string SimPc::program_name(const std::string& program) {
    std::string name = program;
    const auto slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    name = ascii_lower(name);
    if (name.size() > 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
    return name;
}

// ---------------------------------------------------------------- simulate mode

std::optional<fs::path> simulation_dir(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--simulate") return fs::temp_directory_path() / "quarvel-simulated-pc";
        if (arg.starts_with("--simulate=")) return utf8_path(arg.substr(11));
    }
    if (const char* env = std::getenv("QUARVEL_SIMULATE"); env && *env) return utf8_path(env);
    return std::nullopt;
}

std::chrono::milliseconds tool_delay_from_environment() {
    const char* env = std::getenv("QUARVEL_SIM_TOOL_DELAY_MS");
    if (!env || !*env) return std::chrono::milliseconds::zero();
    long long ms = 0;
    const std::string_view text(env);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (error != std::errc() || end != text.data() + text.size() || ms < 0) return std::chrono::milliseconds::zero();
    return std::chrono::milliseconds(ms);
}

}  // namespace quarvel::platform::sim
