#pragma once

// The free functions every logic module calls to reach Windows. They forward to the
// installed System (system.h) and add the program-wide rules: the message rule of a
// command, the standard texts, the "Windows only." answer off Windows.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/system.h"

namespace quarvel::platform {

bool is_windows();

// ---------------------------------------------------------------- commands

// ok exactly when the exit code is 0; the message is the trimmed standard output,
// or the trimmed standard error when that is empty. Start failures and time-outs
// are (false, description).
Result run_cmd(const Args& args, double timeout = 6.0);

// `powershell -NoProfile -NoLogo -NonInteractive -Command <script>`.
Result run_powershell(const std::string& script, double timeout);
// The command line run_powershell runs.
Args powershell_command(const std::string& script);

// Outside text enters a PowerShell script only through this: a single-quoted
// literal with every quote character PowerShell accepts doubled.
std::string ps_quote(std::string_view text);

ProcessExit run_streaming(const Args& args, const std::function<void(std::string_view)>& on_output,
                          double timeout, std::stop_token stop = {});
ProcessExit run_wait(const Args& args, double timeout);
Result start_detached(const Args& args);
Result start_shell_line_detached(const ShellLineStart& start);
ProcessExit run_shell_line(const std::string& command_line, double timeout);
CommandOutput run_shell_line_captured(const std::string& command_line, double wait_seconds);

// ---------------------------------------------------------------- registry

// The value, or nothing when the key or value is missing or unreadable.
std::optional<RegValue> reg_read(Hive hive, const std::string& path, const std::string& name);
// The typed entry, for callers that must tell EXPAND_SZ from SZ.
std::optional<RegEntry> reg_read_entry(Hive hive, const std::string& path, const std::string& name);

// value_type "DWORD" writes REG_DWORD; any other word writes REG_SZ. The message is
// empty on success, NEEDS_ADMIN when access is denied, the system's text otherwise.
Result reg_write(Hive hive, const std::string& path, const std::string& name, const RegValue& value,
                 const std::string& value_type = "DWORD");
// Writes a value with the type it is to have (to put back one read earlier).
Result reg_write_typed(Hive hive, const std::string& path, const std::string& name, RegType type,
                       const RegValue& value);
// A missing value or key counts as success. The key itself is never deleted.
Result reg_delete(Hive hive, const std::string& path, const std::string& name);

// For callers that must tell a refusal from other failures. The value is set only in
// a key that is already there (a missing key is NotFound and nothing is created).
RegOutcome reg_write_existing(Hive hive, const std::string& path, const std::string& name, const RegValue& value,
                              RegType type);
// A missing value counts as success; a missing key is NotFound.
RegOutcome reg_delete_value(Hive hive, const std::string& path, const std::string& name);
// Whether the key opens for reading.
RegOutcome reg_probe_key(Hive hive, const std::string& path);

// Whole keys, in the same 64-bit view.
bool reg_key_exists(Hive hive, const std::string& path);
Result reg_create_key(Hive hive, const std::string& path);
Result reg_delete_key(Hive hive, const std::string& path);
Result reg_set_default(Hive hive, const std::string& path, const std::string& text);
std::vector<std::string> reg_sub_keys(Hive hive, const std::string& path);
std::vector<RegEntry> reg_values(Hive hive, const std::string& path);

// The message of a refused or failed registry operation.
std::string reg_error_text(const RegOutcome& outcome);

// Typed comparison helpers: a text never equals an integer.
bool reg_equals(const std::optional<RegValue>& value, std::uint64_t expected);
bool reg_equals(const std::optional<RegValue>& value, const std::string& expected);

// ---------------------------------------------------------------- elevation and shell

bool is_running_as_admin();
ElevatedStart start_elevated(const std::string& file, const std::string& parameters, int show,
                             double wait_seconds = 0);

Result shell_open_url(const std::string& url);
Result shell_open_path(const std::filesystem::path& path);
Result shell_show_in_folder(const std::filesystem::path& path);
Result shell_empty_recycle_bin();

// ---------------------------------------------------------------- files and clock

std::filesystem::path known_folder(KnownFolder folder);
std::filesystem::path home_dir();
std::filesystem::path own_executable();
Result atomic_replace(const std::filesystem::path& from, const std::filesystem::path& to);
TreeRemoval remove_tree(const std::filesystem::path& folder, bool remove_root);
HeldFile hold_file(const std::filesystem::path& file);
std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);
std::string_view line_end();

std::chrono::system_clock::time_point now();
std::chrono::steady_clock::time_point steady_now();
void sleep_for(std::chrono::milliseconds duration);

}  // namespace quarvel::platform
