#include "store/app_integration.h"

#include <chrono>
#include <filesystem>
#include <vector>

#include "apps/startup_programs.h"
#include "platform/platform.h"
#include "platform/removal_script.h"
#include "platform/text.h"
#include "store/app_settings.h"

namespace quarvel::store {

using platform::Hive;
using platform::Result;

namespace {

constexpr double QUERY_TIMEOUT = 10.0;
constexpr double CREATE_TIMEOUT = 15.0;
constexpr double DELETE_TIMEOUT = 10.0;
// A second apart: the window closes moments after the removal, and an executable
// that is still held after two minutes is left for the user to delete.
constexpr int REMOVAL_ROUNDS = 120;

std::string executable_path() { return platform::path_utf8(platform::own_executable()); }

std::string joined(const std::vector<std::string>& phrases) {
    std::string text;
    for (const std::string& phrase : phrases) {
        if (!text.empty()) text += ", ";
        text += phrase;
    }
    return text;
}

}  // namespace

std::string launch_target() { return "\"" + executable_path() + "\""; }

// ---------------------------------------------------------------- the two entries

bool task_exists() { return platform::run_cmd({"schtasks", "/Query", "/TN", TASK_NAME}, QUERY_TIMEOUT).ok; }

bool create_task() {
    return platform::run_cmd({"schtasks", "/Create", "/TN", TASK_NAME, "/TR", launch_target(), "/SC", "ONLOGON", "/RL",
                              "HIGHEST", "/F"},
                             CREATE_TIMEOUT)
        .ok;
}

Result delete_task() { return platform::run_cmd({"schtasks", "/Delete", "/TN", TASK_NAME, "/F"}, DELETE_TIMEOUT); }

bool run_key_exists() { return platform::reg_read(Hive::HKCU, RUN_KEY, APP_RUN_NAME).has_value(); }

bool set_run_key(bool enable) {
    if (enable) return platform::reg_write(Hive::HKCU, RUN_KEY, APP_RUN_NAME, launch_target(), "SZ").ok;
    return platform::reg_delete(Hive::HKCU, RUN_KEY, APP_RUN_NAME).ok;
}

// ---------------------------------------------------------------- launch at startup

bool is_launch_at_startup_enabled() {
    if (!platform::is_windows()) return false;
    // The registry first: it answers at once, schtasks takes a while.
    return run_key_exists() || task_exists();
}

namespace {

Result switch_startup_off() {
    delete_task();
    set_run_key(false);
    // schtasks' own answer says little (it fails for a task that was never there),
    // so what is left afterwards decides.
    if (task_exists()) {
        // A task made with the highest privileges can only be deleted with them.
        return {false, platform::is_running_as_admin() ? STARTUP_NOT_REMOVED : STARTUP_TASK_NEEDS_ADMIN};
    }
    if (run_key_exists()) return {false, STARTUP_NOT_REMOVED};
    return {true, STARTUP_OFF};
}

}  // namespace

Result set_launch_at_startup(bool enable) {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    if (!enable) return switch_startup_off();
    if (is_run_as_admin_enabled() && create_task()) {
        set_run_key(false);
        return {true, STARTUP_ON_ELEVATED};
    }
    if (set_run_key(true)) {
        delete_task();
        return {true, STARTUP_ON};
    }
    return {false, STARTUP_NOT_CREATED};
}

bool is_run_as_admin_enabled() {
    if (!platform::is_windows()) return false;
    if (is_auto_admin_enabled()) return true;
    const auto flags = platform::reg_read(Hive::HKCU, LAYERS_KEY, executable_path());
    const auto* text = flags ? std::get_if<std::string>(&*flags) : nullptr;
    return text && platform::ascii_lower(*text).find(platform::ascii_lower(RUN_AS_ADMIN_MARK)) != std::string::npos;
}

// ---------------------------------------------------------------- removal

namespace {

void remove_startup_backup(std::vector<std::string>& phrases) {
    if (!platform::reg_key_exists(Hive::HKCU, apps::STARTUP_BACKUP_KEY)) return;
    phrases.emplace_back(apps::delete_startup_backup().ok ? "startup app backup deleted"
                                                          : "startup app backup could not be deleted");
}

void remove_settings(std::vector<std::string>& phrases) {
    // Stopped first: a save landing in between would bring the folder back.
    stop_saving();
    platform::remove_tree(config_dir(), true);
    phrases.emplace_back("saved settings deleted");
}

// The running executable cannot delete itself: a script waits until it has ended.
bool start_removal_script() {
    platform::RemovalScript script;
    script.name = REMOVAL_SCRIPT_NAME;
    script.files = {platform::own_executable()};
    script.pause = std::chrono::seconds{1};
    script.rounds = REMOVAL_ROUNDS;
    return platform::start_removal_script(script).ok;
}

bool start_uninstaller() {
    const std::filesystem::path uninstaller = platform::own_executable().parent_path() / UNINSTALLER_NAME;
    std::error_code error;
    if (!std::filesystem::is_regular_file(uninstaller, error)) return false;
    return platform::start_detached({platform::path_utf8(uninstaller)}).ok;
}

}  // namespace

Result uninstall_quarvel(bool remove_exe) {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    std::vector<std::string> phrases;
    phrases.emplace_back(set_launch_at_startup(false).ok ? "startup entry removed"
                                                         : "startup entry could not be removed");
    if (platform::reg_delete_value(Hive::HKCU, LAYERS_KEY, executable_path()).ok()) {
        phrases.emplace_back("admin flag cleared");
    }
    remove_startup_backup(phrases);
    remove_settings(phrases);
    if (remove_exe) {
        if (start_uninstaller()) {
            phrases.emplace_back("Windows uninstaller launched");
        } else {
            phrases.emplace_back(start_removal_script() ? "Quarvel.exe will be removed once it closes"
                                                        : "Quarvel.exe must be deleted manually");
        }
    }
    return {true, "Uninstalled: " + joined(phrases) + "."};
}

}  // namespace quarvel::store
