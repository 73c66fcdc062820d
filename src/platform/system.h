#pragma once

// The one seam between the program's logic and the operating system. Logic calls
// the free functions of platform.h; they forward to the installed System, which is
// the Win32 implementation on Windows, the host implementation elsewhere, or the
// simulated PC in tests and demos.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace quarvel::platform {

class Http;    // http.h
class Crypto;  // crypto.h
class Metrics; // metrics.h
class Net;     // net.h
class Nvapi;   // nvapi.h

using Args = std::vector<std::string>;

// ---------------------------------------------------------------- processes

// What a console program left behind: its captured, decoded text streams.
struct CommandOutput {
    bool started = false;    // false: the program could not be started (see error)
    bool timed_out = false;  // the child (and its own children) were killed
    int exit_code = -1;
    std::string out;         // standard output, line ends normalised
    std::string err;         // standard error, line ends normalised
    std::string error;       // description when not started or timed out
    bool left_running = false;  // the wait ended at the time limit; the program goes on
};

struct ProcessExit {
    bool started = false;    // false: the program could not be started (see error)
    bool timed_out = false;  // the child (and its own children) were killed
    int exit_code = -1;
    std::string error;       // description when not started or timed out
};

// Variables a child gets on top of this process's own environment, which stays as
// it is. A name already there (in any letter case) takes the new value.
struct EnvironmentVariable {
    std::string name;
    std::string value;
    bool operator==(const EnvironmentVariable&) const = default;
};
using ChildEnvironment = std::vector<EnvironmentVariable>;

// A command line for the shell, started on its own. Outside text (a path) stays
// out of the line: the line names a variable instead, or a plain file in `folder`.
struct ShellLineStart {
    std::string line;
    ChildEnvironment environment;  // added for the shell and all it starts
    std::filesystem::path folder;  // the shell's current folder; empty: this process's
};

class Processes {
public:
    virtual ~Processes() = default;

    // Runs a console program without a window and without a shell, capturing
    // standard output and standard error separately. A bare program name is a
    // system tool: the Windows implementation starts it from System32.
    virtual CommandOutput run(const Args& args, double timeout_seconds) = 0;

    // Runs a console program with standard error merged into standard output and
    // hands every chunk of raw output to on_output as it arrives. Once `stop` is
    // requested the program is ended with its own children, as on a time-out
    // (timed_out is set; the caller knows it asked).
    virtual ProcessExit run_streaming(const Args& args,
                                      const std::function<void(std::string_view)>& on_output,
                                      double timeout_seconds, std::stop_token stop = {}) = 0;

    // Starts a program without capturing its output and waits for its exit code.
    virtual ProcessExit run_wait(const Args& args, double timeout_seconds) = 0;

    // Starts a program (hidden when it is a console program) and does not wait.
    virtual Result start_detached(const Args& args) = 0;

    // Starts `cmd.exe /d /v:on /s /c "<line>"` hidden and does not wait. A variable
    // named as !NAME! is put in once, after the line has been read, and inside
    // quotes reads as plain text whatever "%", "&" or "(" it holds (Wine's shell
    // reads a value in the line itself again: a batch file in `folder`, run by its
    // plain name, is safe on both). The shell has the user's standard rights even
    // when this process has administrator rights: what it runs lies where the
    // user's other programs can change it.
    virtual Result start_shell_line_detached(const ShellLineStart& start) = 0;

    // A registered command line that needs the command shell to be understood
    // (an uninstall string): runs as `cmd.exe /d /s /c "<line>"` and waits.
    virtual ProcessExit run_shell_line(const std::string& command_line, double timeout_seconds) = 0;

    // The same line, capturing standard output and standard error separately. At the
    // time limit it stops waiting and leaves the program running (an uninstaller
    // waiting in its own window for the user): left_running, what it wrote so far.
    virtual CommandOutput run_shell_line_captured(const std::string& command_line, double wait_seconds) = 0;
};

// ---------------------------------------------------------------- registry

enum class Hive { HKCU, HKLM };

// A value read back keeps its registry type: DWORD and QWORD read as integers,
// SZ and EXPAND_SZ as text, MULTI_SZ as a list, BINARY as bytes. An integer never
// equals a text.
using Bytes = std::vector<std::uint8_t>;
using RegValue = std::variant<std::uint64_t, std::string, std::vector<std::string>, Bytes>;

enum class RegType { Dword, Qword, Sz, ExpandSz, MultiSz, Binary };

struct RegEntry {
    std::string name;
    RegType type = RegType::Sz;
    RegValue value;
};

// The outcome of a registry operation that may be refused: ok, or the error text.
enum class RegStatus { Ok, NotFound, AccessDenied, Error };
struct RegOutcome {
    RegStatus status = RegStatus::Ok;
    std::string error;  // the system's text for Error
    bool ok() const { return status == RegStatus::Ok; }
};

class Registry {
public:
    virtual ~Registry() = default;

    // Every path lives in the native 64-bit view. An empty name is the default value.
    virtual std::optional<RegEntry> read(Hive hive, const std::string& path, const std::string& name) = 0;
    // Creates the key and any missing parents, then sets the value.
    virtual RegOutcome write(Hive hive, const std::string& path, const std::string& name, RegType type,
                             const RegValue& value) = 0;
    // Sets the value only in a key that is already there: a missing key is NotFound
    // and nothing is created.
    virtual RegOutcome write_existing(Hive hive, const std::string& path, const std::string& name, RegType type,
                                      const RegValue& value) = 0;
    virtual RegOutcome delete_value(Hive hive, const std::string& path, const std::string& name) = 0;

    virtual bool key_exists(Hive hive, const std::string& path) = 0;
    // Whether the key opens for reading: Ok, NotFound, AccessDenied or Error.
    virtual RegOutcome probe_key(Hive hive, const std::string& path) = 0;
    virtual RegOutcome create_key(Hive hive, const std::string& path) = 0;
    // Removes the key with everything below it.
    virtual RegOutcome delete_key(Hive hive, const std::string& path) = 0;
    // In the registry's own order; empty when the key cannot be opened.
    virtual std::vector<std::string> sub_keys(Hive hive, const std::string& path) = 0;
    virtual std::vector<RegEntry> values(Hive hive, const std::string& path) = 0;
};

// ---------------------------------------------------------------- elevation

struct ElevatedStart {
    bool started = false;            // the shell accepted (result greater than 32)
    std::optional<int> exit_code;    // only when waited for and it ended in time
    std::string error;               // text of an error raised by the call itself
};

class Elevation {
public:
    virtual ~Elevation() = default;
    virtual bool is_elevated() = 0;
    // Opens `file` with the verb "runas" (the UAC prompt). show: 1 normal, 0 hidden.
    // wait_seconds <= 0 returns as soon as the shell answered.
    virtual ElevatedStart start_elevated(const std::string& file, const std::string& parameters, int show,
                                         double wait_seconds) = 0;
};

// ---------------------------------------------------------------- shell

class Shell {
public:
    virtual ~Shell() = default;
    // Opens a web address in the default browser; only http, https and the
    // few application schemes the program uses are accepted (see shell_schemes.h).
    virtual Result open_url(const std::string& url) = 0;
    // The shell's default action for a file or folder.
    virtual Result open_path(const std::filesystem::path& path) = 0;
    // Explorer with the file selected.
    virtual Result show_in_folder(const std::filesystem::path& path) = 0;
    // Empties the Recycle Bins of all drives, with no confirmation and no progress
    // window. Only a shell that has a Recycle Bin overrides it.
    virtual Result empty_recycle_bin() { return {false, WINDOWS_ONLY}; }
};

// ---------------------------------------------------------------- files

enum class KnownFolder { Home, Temp, Downloads, Desktop, System32, ProgramData, ProgramFiles };

struct TreeRemoval {
    std::uint64_t freed_bytes = 0;
    std::size_t removed = 0;  // files and folders removed
    std::size_t skipped = 0;  // entries that could not be removed (in use, refused)
};

// One entry of a folder, read without following it.
enum class EntryKind { Directory, File, Link, Other };
struct FolderEntry {
    std::filesystem::path path;
    EntryKind kind = EntryKind::Other;
    std::uint64_t size = 0;  // a file's own size; 0 for the other kinds
};

// While it lives, the file it was made for can be read (and run) but not written,
// renamed or deleted, by this process or any other; the hold ends with it.
class FileHold {
public:
    virtual ~FileHold() = default;
};

// The hold, or nothing and the reason the file could not be held.
struct HeldFile {
    std::unique_ptr<FileHold> hold;
    std::string error;
    explicit operator bool() const { return hold != nullptr; }
};

class Files {
public:
    virtual ~Files() = default;
    virtual std::filesystem::path known_folder(KnownFolder folder) = 0;
    virtual std::filesystem::path own_executable() = 0;
    // Moves `from` over `to` in one step, replacing `to` if it exists. A file another
    // program holds open for a moment (a scanner, an indexer) is waited for, briefly.
    virtual Result atomic_replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Deletes the contents of `folder` (and the folder itself when remove_root),
    // best effort. A junction or symbolic link is removed itself, never followed.
    virtual TreeRemoval remove_tree(const std::filesystem::path& folder, bool remove_root) = 0;
    // Keeps the file as it is now until the hold is released (a downloaded
    // installer between its check and its start).
    virtual HeldFile hold_file(const std::filesystem::path& file) = 0;
    // The platform's line end for the program's own text files.
    virtual std::string_view line_end() = 0;
    // The entries of one folder. Every reparse point (junction, symbolic link,
    // mount point) is a Link, never followed. Nothing when the folder cannot be listed.
    virtual std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);
};

// ---------------------------------------------------------------- clock

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual std::chrono::steady_clock::time_point steady_now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// ---------------------------------------------------------------- the aggregate

struct System {
    bool windows = false;
    std::shared_ptr<Processes> processes;
    std::shared_ptr<Registry> registry;
    std::shared_ptr<Elevation> elevation;
    std::shared_ptr<Shell> shell;
    std::shared_ptr<Files> files;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Http> http;
    std::shared_ptr<Crypto> crypto;
    std::shared_ptr<Metrics> metrics;
    std::shared_ptr<Net> net;
    std::shared_ptr<Nvapi> nvapi;
};

// Installed once at start (or by a test's ScopedSystem) before any thread runs.
void install(std::shared_ptr<System> system);
System& current();

// Makes the real system for this build: Win32 on Windows, host elsewhere.
std::shared_ptr<System> make_native_system();

// Installs a system for the lifetime of the guard and puts the previous one back.
class ScopedSystem {
public:
    explicit ScopedSystem(std::shared_ptr<System> system);
    ~ScopedSystem();
    ScopedSystem(const ScopedSystem&) = delete;
    ScopedSystem& operator=(const ScopedSystem&) = delete;

private:
    std::shared_ptr<System> previous_;
};

}  // namespace quarvel::platform
