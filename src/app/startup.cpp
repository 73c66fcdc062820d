#include "app/startup.h"

#include <charconv>
#include <exception>
#include <fstream>

#include "app/tweak_commands.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "store/app_settings.h"
#include "store/json_file.h"

namespace quarvel::app {

bool is_running_elevated() { return platform::is_running_as_admin(); }

platform::Result restart_as_admin() {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    if (is_running_elevated()) return {false, "Quarvel is already running as administrator."};
    const auto exe = platform::path_utf8(platform::own_executable());
    const platform::ElevatedStart start =
        with_fresh_start_environment([&] { return platform::start_elevated(exe, "--elevated", 1); });
    if (!start.error.empty()) return {false, start.error};
    if (!start.started) return {false, "Administrator access was declined."};
    return {true, "Restarting with administrator rights..."};
}

bool auto_admin_switched_off() {
    const auto settings = store::read_json_file(store::config_dir() / "settings.json");
    if (!settings || !settings->is_object()) return false;
    const auto value = settings->find("auto_admin");
    return value != settings->end() && *value == false;
}

bool should_auto_elevate(const Args& args, const ElevationFacts& facts) {
    if (!facts.windows || facts.elevated) return false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--elevated" || args[i] == "--no-elevate") return false;
    }
    if (args.size() > 1 && args[1].starts_with("--")) return false;
    // The command line reports missing rights for each change instead: a prompt
    // would open a second, windowless copy whose output nobody sees.
    if (is_tweaks_command(args)) return false;
    return !facts.auto_admin_off;
}

bool auto_elevate_on_launch(const Args& args) {
    // Each fact is looked at only when the ones before it did not settle the
    // matter, so a worker or a non-Windows start never touches the settings file.
    ElevationFacts facts;
    facts.windows = platform::is_windows();
    if (facts.windows) facts.elevated = is_running_elevated();
    if (!should_auto_elevate(args, facts)) return false;
    facts.auto_admin_off = auto_admin_switched_off();
    if (!should_auto_elevate(args, facts)) return false;
    return restart_as_admin().ok;
}

// ---------------------------------------------------------------- process modes

Mode choose_mode(const Args& args) {
    if (args.size() >= 6 && args[1] == "--nvapi-worker") return Mode::NvapiWorker;
    if (args.size() >= 2 && args[1] == "--revert-all-worker") return Mode::RevertAllWorker;
    if (is_tweaks_command(args)) return Mode::Tweaks;
    return Mode::Desktop;
}

namespace {

template <class Number>
bool parse_whole(std::string_view text, int base, Number& number) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, number, base);
    return error == std::errc() && stop == end && begin != end;
}

}  // namespace

NvapiParse parse_nvapi_worker_args(const Args& args) {
    NvapiParse parse;
    std::string_view id = args.at(2);
    if (id.size() > 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X')) id.remove_prefix(2);
    if (!parse_whole(id, 16, parse.request.setting_id)) {
        parse.error = "invalid setting id (expected a 32-bit hexadecimal number): '" + args[2] + "'";
        return parse;
    }
    // A value the driver's 32-bit field cannot hold is refused, never cut down to one it can.
    if (!parse_whole(std::string_view(args.at(4)), 10, parse.request.value)) {
        parse.error = "invalid value (expected a decimal number from 0 to 4294967295): '" + args[4] + "'";
        return parse;
    }
    parse.request.action = args.at(3);
    parse.request.match = args.size() > 6 ? args[6] : "";
    parse.ok = true;
    return parse;
}

int run_nvapi_worker(const Args& args, const WorkerOperations& operations) {
    const NvapiParse parse = parse_nvapi_worker_args(args);
    std::string result;
    if (!parse.ok) {
        result = "ERR|" + parse.error;
    } else if (!operations.nvapi) {
        result = "ERR|This build has no NVIDIA driver-settings worker.";
    } else {
        try {
            result = operations.nvapi(parse.request);
        } catch (const std::exception& error) {
            result = std::string("ERR|") + error.what();
        }
    }
    // A file that cannot be written stays as the caller made it (empty), which
    // the caller reports; the worker itself has nobody to tell.
    std::ofstream out(platform::utf8_path(args.at(5)), std::ios::binary | std::ios::trunc);
    out << result;
    return 0;
}

int run_revert_all_worker(const WorkerOperations& operations) {
    try {
        if (operations.revert_all) operations.revert_all();
    } catch (const std::exception&) {
        // The records it leaves behind are the worker's only report.
    }
    return 0;
}

}  // namespace quarvel::app
