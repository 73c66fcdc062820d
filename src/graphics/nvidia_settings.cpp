#include "graphics/nvidia_settings.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/crypto.h"
#include "platform/new_file.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::graphics {

namespace fs = std::filesystem;

// Each row writes the setting its label names, with a value that setting defines
// in NVIDIA's published driver-settings list.
const std::vector<DrsSetting> NVIDIA_DRS_SETTINGS{
    // "Texture filtering - Quality": High performance.
    {"texture_filtering_quality", 0x00CE2691, 20, {"texture filtering - quality", "quality enhancements"},
     "Texture Filtering Quality"},
    // "Threaded optimization": On.
    {"threaded_optimization", 0x20C1221E, 1, {"ogl_thread_control", "threaded optimization"},
     "Threaded Optimization"},
    // "Shader disk cache maximum size": the largest size, shown as Unlimited.
    {"shader_cache_size", 0x00AC8497, 0xFFFFFFFF, {"shader_disk_cache_max_size", "shader cache size"},
     "Shader Cache Size"},
    // "Vertical Sync": Force off.
    {"vertical_sync", 0x00A879CF, 0x08416747, {"vsyncmode", "vertical sync"}, "Vertical Sync (V-Sync)"},
    // "Triple buffering": Off.
    {"triple_buffering", 0x20FDD1F9, 0, {"vsynctripplebuffer", "triple buffering"}, "Triple Buffering"},
    // "Maximum pre-rendered frames": 1.
    {"max_prerendered_frames", 0x007BA09E, 1, {"prerenderlimit", "pre-rendered frames"}, "Max Pre-Rendered Frames"},
    // "Anisotropic filtering mode": application-controlled.
    {"anisotropic_filtering", 0x10D2BB16, 0, {"aniso_mode_selector", "anisotropic filtering mode"},
     "Anisotropic Filtering"},
    // "Enable FXAA": Off.
    {"fxaa", 0x1074C972, 0, {"fxaa_enable", "fxaa"}, "FXAA"},
};

namespace {

std::mutex& worker_lock() {
    static std::mutex lock;
    return lock;
}

std::string hex_id(std::uint32_t id) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, id, 16).ptr;
    return "0x" + std::string(text, end);
}

std::string joined(const std::vector<std::string>& fragments) {
    std::string text;
    for (const std::string& fragment : fragments) {
        if (!text.empty()) text += '|';
        text += fragment;
    }
    return text;
}

std::optional<std::int64_t> whole_number(std::string_view text) {
    std::int64_t number = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || stop != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

// A new empty file in the temporary folder that no one else can have made.
std::optional<fs::path> new_result_file() {
    const fs::path folder = platform::known_folder(platform::KnownFolder::Temp);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const auto random = platform::random_bytes(8);
        if (!random) return std::nullopt;
        const fs::path file = folder / ("quarvel_nvapi_" + platform::to_hex(*random) + ".txt");
        if (platform::write_new_file(file, "").ok) return file;
    }
    return std::nullopt;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void remove_quietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

}  // namespace

const DrsSetting& drs_setting(std::string_view key) {
    for (const DrsSetting& setting : NVIDIA_DRS_SETTINGS) {
        if (setting.key == key) return setting;
    }
    throw std::invalid_argument("unknown NVIDIA driver setting '" + std::string(key) + "'");
}

platform::Args nvapi_worker_command(const platform::Args& args) {
    platform::Args command{platform::path_utf8(platform::own_executable())};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

namespace {

platform::Args worker_args(const DrsSetting& setting, const std::string& action, std::uint32_t value,
                           const std::string& result_file) {
    return {"--nvapi-worker", hex_id(setting.id), action, std::to_string(value), result_file, joined(setting.match)};
}

}  // namespace

platform::Args nvapi_worker_args(const DrsSetting& setting, const std::string& action, const std::string& result_file) {
    return worker_args(setting, action, action == "apply" ? setting.apply : 0, result_file);
}

namespace {

// The result file is a fresh temporary one for every call.
constexpr const char* RESULT_FILE = "<result file>";

// One worker run: its answer line and exit code, or what to report instead.
struct WorkerRun {
    std::optional<NvapiCallResult> failed;
    std::string line;
    int exit_code = 0;
};

WorkerRun run_worker(const DrsSetting& setting, const std::string& action, std::uint32_t value) {
    const auto result_file = new_result_file();
    if (!result_file) {
        return {NvapiCallResult{false, "Could not create a temporary file for the NVIDIA driver call.", std::nullopt}};
    }
    platform::ProcessExit exit;
    {
        const std::lock_guard one_at_a_time(worker_lock());
        // No output is captured: the worker writes its answer to the file, and a
        // pipe nobody read would stall it until the time limit killed it.
        exit = platform::run_wait(
            nvapi_worker_command(worker_args(setting, action, value, platform::path_utf8(*result_file))),
            NVAPI_WORKER_TIMEOUT_SECONDS);
    }
    const std::string line = platform::trim(read_text(*result_file));
    remove_quietly(*result_file);
    if (exit.timed_out) return {NvapiCallResult{false, "Timed out talking to the NVIDIA driver.", std::nullopt}};
    if (!exit.started) return {NvapiCallResult{false, exit.error, std::nullopt}};
    return {std::nullopt, line, exit.exit_code};
}

// What the driver holds for the setting now, through the worker's read; nothing
// when it cannot tell.
std::optional<std::uint32_t> driver_value(const DrsSetting& setting) {
    const WorkerRun run = run_worker(setting, "read", 0);
    if (run.failed || !run.line.starts_with("OK|")) return std::nullopt;
    const auto value = whole_number(run.line.substr(run.line.rfind('|') + 1));
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> kept_value(const std::string& state) {
    const auto value = whole_number(state);
    if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// A kept value goes back as the driver's default when that is what it was, and
// is written into the profile otherwise: the driver does not say beforehand which
// value its default is.
platform::Result restore_setting(const DrsSetting& setting, const std::string& state) {
    const auto kept = kept_value(state);
    if (!kept) return {false, "Failed to revert."};
    const NvapiCallResult reverted = run_nvapi_setting(setting.key, "revert");
    if (!reverted.ok) return {false, reverted.message};
    if (driver_value(setting) == kept) return {true, reverted.message};
    const WorkerRun run = run_worker(setting, "apply", *kept);
    if (run.failed) return {false, run.failed->message};
    DrsSetting wanted = setting;
    wanted.apply = *kept;
    const NvapiCallResult written = read_nvapi_result(wanted, "apply", run.line, run.exit_code);
    if (!written.ok) return {false, written.message};
    return {true, "Restored the setting you had."};
}

std::shared_ptr<const tweaks::TweakFootprint::ToolState> setting_state(const DrsSetting& setting) {
    return std::make_shared<const tweaks::TweakFootprint::ToolState>(tweaks::TweakFootprint::ToolState{
        .read = [key = setting.key]() -> std::optional<std::string> {
            if (!platform::is_windows()) return std::nullopt;
            const auto value = driver_value(drs_setting(key));
            if (!value) return std::nullopt;
            return std::to_string(*value);
        },
        .restore = [key = setting.key](const std::string& state) { return restore_setting(drs_setting(key), state); },
        .restore_commands = [key = setting.key](const std::string& state) -> std::optional<std::vector<platform::Args>> {
            const auto kept = kept_value(state);
            if (!kept) return std::nullopt;
            const DrsSetting& setting = drs_setting(key);
            return std::vector<platform::Args>{nvapi_worker_command(worker_args(setting, "revert", 0, RESULT_FILE)),
                                               nvapi_worker_command(worker_args(setting, "apply", *kept, RESULT_FILE))};
        },
        // Never a value the driver reads: whether a kept value is the default is
        // known only once the default is back.
        .reverted = "",
    });
}

}  // namespace

tweaks::TweakFootprint nvidia_setting_footprint(const DrsSetting& setting) {
    return {.apply_commands = {nvapi_worker_command(nvapi_worker_args(setting, "apply", RESULT_FILE))},
            .revert_commands = {nvapi_worker_command(nvapi_worker_args(setting, "revert", RESULT_FILE))},
            .tool_state = setting_state(setting)};
}

NvapiCallResult read_nvapi_result(const DrsSetting& setting, const std::string& action, const std::string& line,
                                  int exit_code) {
    if (line.empty()) {
        return {false,
                "The NVIDIA driver call failed on this system (worker exit " + std::to_string(exit_code) +
                    "). Use 'Panel' for this one.",
                std::nullopt};
    }
    if (line.starts_with("ERR|")) return {false, line.substr(4), std::nullopt};
    if (!line.starts_with("OK|")) {
        return {false, "No response from the NVIDIA driver \xE2\x80\x94 use 'Panel' instead.", std::nullopt};
    }
    if (action != "apply") return {true, "Reverted to the driver default.", std::nullopt};
    const std::string rest = line.substr(3);
    const std::size_t bar = rest.find('|');
    const auto value = bar == std::string::npos ? std::nullopt : whole_number(rest.substr(bar + 1));
    const std::string detail = value ? " (driver reports " + std::to_string(*value) + ")" : "";
    if (value && *value == static_cast<std::int64_t>(setting.apply)) {
        return {true, "Applied \xE2\x80\x94 confirmed by the driver" + detail + ".", value};
    }
    return {false, "Driver still reports a different value" + detail + ". Use 'Panel' instead.", value};
}

NvapiCallResult run_nvapi_setting(const std::string& setting_key, const std::string& action) {
    const DrsSetting& setting = drs_setting(setting_key);
    const WorkerRun run = run_worker(setting, action, action == "apply" ? setting.apply : 0);
    if (run.failed) return *run.failed;
    return read_nvapi_result(setting, action, run.line, run.exit_code);
}

}  // namespace quarvel::graphics
