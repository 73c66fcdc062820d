#include "platform/platform.h"

#include <array>
#include <stdexcept>

#include "platform/registry_values.h"
#include "platform/text.h"

namespace quarvel::platform {

namespace {

std::shared_ptr<System>& installed() {
    static std::shared_ptr<System> system;
    return system;
}

// Web addresses the program hands to the browser or to a launcher it knows.
constexpr std::array ALLOWED_URL_SCHEMES{"http://", "https://", "ms-settings:", "steam://",
                                         "com.epicgames.launcher://", "nvidia-control-panel:",
                                         "ms-windows-store:", "radeonsoftware:"};

bool has_allowed_scheme(const std::string& url) {
    for (std::string_view scheme : ALLOWED_URL_SCHEMES) {
        // An application scheme alone opens the application; a web scheme needs an address.
        const bool may_stand_alone = !scheme.ends_with("//");
        const bool long_enough = url.size() > scheme.size() || (may_stand_alone && url.size() == scheme.size());
        if (long_enough && equals_ignoring_case(std::string_view(url).substr(0, scheme.size()), scheme)) {
            return true;
        }
    }
    return false;
}

Result registry_result(const RegOutcome& outcome) {
    if (outcome.ok()) return {true, ""};
    return {false, reg_error_text(outcome)};
}

}  // namespace

void install(std::shared_ptr<System> system) { installed() = std::move(system); }

System& current() {
    auto& system = installed();
    if (!system) throw std::logic_error("no platform System installed");
    return *system;
}

ScopedSystem::ScopedSystem(std::shared_ptr<System> system) : previous_(installed()) {
    installed() = std::move(system);
}

ScopedSystem::~ScopedSystem() { installed() = std::move(previous_); }

bool is_windows() { return current().windows; }

// ---------------------------------------------------------------- commands

Result run_cmd(const Args& args, double timeout) {
    if (args.empty()) return {false, "No program to run."};
    CommandOutput output = current().processes->run(args, timeout);
    if (!output.started || output.timed_out) return {false, output.error};
    std::string message = trim(output.out);
    if (message.empty()) message = trim(output.err);
    return {output.exit_code == 0, message};
}

std::string ps_quote(std::string_view text) {
    // PowerShell treats the typographic single quotes (U+2018, U+2019, U+201A and
    // U+201B) like the ASCII one, so each of them must be doubled as well to keep
    // the literal closed.
    static constexpr std::array<std::string_view, 5> QUOTES{"'", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A",
                                                            "\xE2\x80\x9B"};
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (std::string_view q : QUOTES) {
            if (text.substr(i, q.size()) == q) {
                quoted.append(q).append(q);
                i += q.size();
                matched = true;
                break;
            }
        }
        if (!matched) quoted.push_back(text[i++]);
    }
    quoted.push_back('\'');
    return quoted;
}

Args powershell_command(const std::string& script) {
    return {"powershell", "-NoProfile", "-NoLogo", "-NonInteractive", "-Command", script};
}

Result run_powershell(const std::string& script, double timeout) { return run_cmd(powershell_command(script), timeout); }

ProcessExit run_streaming(const Args& args, const std::function<void(std::string_view)>& on_output,
                          double timeout, std::stop_token stop) {
    return current().processes->run_streaming(args, on_output, timeout, std::move(stop));
}

ProcessExit run_wait(const Args& args, double timeout) { return current().processes->run_wait(args, timeout); }

Result start_detached(const Args& args) { return current().processes->start_detached(args); }

Result start_shell_line_detached(const ShellLineStart& start) { return current().processes->start_shell_line_detached(start); }

ProcessExit run_shell_line(const std::string& command_line, double timeout) {
    return current().processes->run_shell_line(command_line, timeout);
}

CommandOutput run_shell_line_captured(const std::string& command_line, double wait_seconds) {
    return current().processes->run_shell_line_captured(command_line, wait_seconds);
}

// ---------------------------------------------------------------- registry

std::string reg_error_text(const RegOutcome& outcome) {
    switch (outcome.status) {
        case RegStatus::Ok: return "";
        case RegStatus::AccessDenied: return NEEDS_ADMIN;
        case RegStatus::NotFound: return outcome.error.empty() ? "The registry key was not found." : outcome.error;
        case RegStatus::Error: return outcome.error;
    }
    return outcome.error;
}

std::optional<RegEntry> reg_read_entry(Hive hive, const std::string& path, const std::string& name) {
    if (!is_windows()) return std::nullopt;
    return current().registry->read(hive, path, name);
}

std::optional<RegValue> reg_read(Hive hive, const std::string& path, const std::string& name) {
    auto entry = reg_read_entry(hive, path, name);
    if (!entry) return std::nullopt;
    return std::move(entry->value);
}

Result reg_write(Hive hive, const std::string& path, const std::string& name, const RegValue& value,
                 const std::string& value_type) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    const RegType type = value_type == "DWORD" ? RegType::Dword : RegType::Sz;
    if (std::string problem = reg_value_problem(type, value); !problem.empty()) return {false, problem};
    return registry_result(current().registry->write(hive, path, name, type, value));
}

Result reg_write_typed(Hive hive, const std::string& path, const std::string& name, RegType type,
                       const RegValue& value) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    return registry_result(current().registry->write(hive, path, name, type, value));
}

Result reg_delete(Hive hive, const std::string& path, const std::string& name) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    RegOutcome outcome = current().registry->delete_value(hive, path, name);
    if (outcome.status == RegStatus::NotFound) return {true, ""};
    return registry_result(outcome);
}

RegOutcome reg_write_existing(Hive hive, const std::string& path, const std::string& name, const RegValue& value,
                              RegType type) {
    if (!is_windows()) return {RegStatus::Error, WINDOWS_ONLY};
    return current().registry->write_existing(hive, path, name, type, value);
}

RegOutcome reg_delete_value(Hive hive, const std::string& path, const std::string& name) {
    if (!is_windows()) return {RegStatus::Error, WINDOWS_ONLY};
    if (RegOutcome key = current().registry->probe_key(hive, path); !key.ok()) return key;
    RegOutcome outcome = current().registry->delete_value(hive, path, name);
    if (outcome.status == RegStatus::NotFound) return {};
    return outcome;
}

RegOutcome reg_probe_key(Hive hive, const std::string& path) {
    if (!is_windows()) return {RegStatus::Error, WINDOWS_ONLY};
    return current().registry->probe_key(hive, path);
}

bool reg_key_exists(Hive hive, const std::string& path) {
    return is_windows() && current().registry->key_exists(hive, path);
}

Result reg_create_key(Hive hive, const std::string& path) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    return registry_result(current().registry->create_key(hive, path));
}

Result reg_delete_key(Hive hive, const std::string& path) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    RegOutcome outcome = current().registry->delete_key(hive, path);
    if (outcome.status == RegStatus::NotFound) return {true, ""};
    return registry_result(outcome);
}

Result reg_set_default(Hive hive, const std::string& path, const std::string& text) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    return registry_result(current().registry->write(hive, path, "", RegType::Sz, text));
}

std::vector<std::string> reg_sub_keys(Hive hive, const std::string& path) {
    if (!is_windows()) return {};
    return current().registry->sub_keys(hive, path);
}

std::vector<RegEntry> reg_values(Hive hive, const std::string& path) {
    if (!is_windows()) return {};
    return current().registry->values(hive, path);
}

bool reg_equals(const std::optional<RegValue>& value, std::uint64_t expected) {
    return value && std::holds_alternative<std::uint64_t>(*value) && std::get<std::uint64_t>(*value) == expected;
}

bool reg_equals(const std::optional<RegValue>& value, const std::string& expected) {
    return value && std::holds_alternative<std::string>(*value) && std::get<std::string>(*value) == expected;
}

// ---------------------------------------------------------------- elevation and shell

bool is_running_as_admin() { return is_windows() && current().elevation->is_elevated(); }

ElevatedStart start_elevated(const std::string& file, const std::string& parameters, int show,
                             double wait_seconds) {
    if (!is_windows()) return {false, std::nullopt, WINDOWS_ONLY};
    return current().elevation->start_elevated(file, parameters, show, wait_seconds);
}

Result shell_open_url(const std::string& url) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    if (!has_allowed_scheme(url)) return {false, "Refused to open an address of an unknown kind."};
    return current().shell->open_url(url);
}

Result shell_open_path(const std::filesystem::path& path) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    return current().shell->open_path(path);
}

Result shell_show_in_folder(const std::filesystem::path& path) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    return current().shell->show_in_folder(path);
}

Result shell_empty_recycle_bin() {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    return current().shell->empty_recycle_bin();
}

// ---------------------------------------------------------------- files and clock

std::filesystem::path known_folder(KnownFolder folder) { return current().files->known_folder(folder); }
std::filesystem::path home_dir() { return known_folder(KnownFolder::Home); }
std::filesystem::path own_executable() { return current().files->own_executable(); }

Result atomic_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return current().files->atomic_replace(from, to);
}

TreeRemoval remove_tree(const std::filesystem::path& folder, bool remove_root) {
    return current().files->remove_tree(folder, remove_root);
}

HeldFile hold_file(const std::filesystem::path& file) { return current().files->hold_file(file); }

std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) {
    return current().files->list_folder(folder);
}

std::string_view line_end() { return current().files->line_end(); }

std::chrono::system_clock::time_point now() { return current().clock->now(); }
std::chrono::steady_clock::time_point steady_now() { return current().clock->steady_now(); }
void sleep_for(std::chrono::milliseconds duration) { current().clock->sleep_for(duration); }

}  // namespace quarvel::platform
