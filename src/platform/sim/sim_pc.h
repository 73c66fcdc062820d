#pragma once

// The simulated PC: a believable Windows gaming machine in memory, behind the same
// seam as the real one. Tests build one per case (SimPc::create, optionally with
// the default machine); `--simulate[=DIR]` runs the whole app against one whose
// state is saved in DIR, so worker processes started by the app see the same machine.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_lock.h"
#include "platform/system.h"

namespace quarvel::platform::sim {

class SimRegistry;
class SimProcesses;
class SimElevation;
class SimShell;
class SimFiles;
class SimClock;

// A stretch of a streamed tool's output, printed once `after` has passed since
// the stretch before it (the first: since the tool's delay ended).
struct OutputPiece {
    std::chrono::milliseconds after{0};
    std::string text;
};

// One canned answer of a simulated console tool.
struct CommandAnswer {
    int exit_code = 0;
    std::string out;
    std::string err;
    bool hang = false;  // never finishes: the caller's time limit kills it
    // How long the tool works before it prints anything. Like every wait of a tool,
    // it passes on the real clock, whatever the machine's clock, and the caller's
    // time limit cuts it short.
    std::chrono::milliseconds delay{0};
    // Standard output printed over time, before `out`: run_streaming hands each
    // piece over when its time has come; the other runs collect them all.
    std::vector<OutputPiece> pieces;
};

// A handler answers the commands of one program (given by its lower-case base
// name without ".exe": "sc", "powercfg", "powershell"), or declines with nullopt.
using CommandHandler = std::function<std::optional<CommandAnswer>(const Args& args)>;

struct ElevatedCall {
    std::string file;
    std::string parameters;
    int show = 1;
    bool wait = false;
    bool file_held = false;  // `file` was held (Files::hold_file) when the prompt came
};


struct ShellCall {
    std::string verb;  // "open_url", "open_path", "show_in_folder"
    std::string target;
};

struct StartOptions {
    // Where the machine lives: its folders, and its saved state when persistent.
    // Empty: a fresh temporary folder that is removed with the SimPc.
    std::filesystem::path dir;
    bool persistent = false;     // load and save the machine's state in dir
    bool default_machine = true;  // seed the believable gaming PC
    bool real_clock = false;      // false: a manual clock whose sleeps return at once
    // Added to every tool's own delay, spread a little by program (tool_delay()).
    std::chrono::milliseconds tool_delay{0};
    // A start of own_executable() (through any run, a detached start or the UAC
    // prompt) runs this real program instead, as a child on this same machine: it
    // inherits QUARVEL_SIMULATE, and what it saves there this machine takes in.
    // Empty: such a start is answered like any other program's.
    std::filesystem::path real_executable;
    // This process came through the UAC prompt (the real program marks such a copy
    // with --elevated): it is elevated whatever the machine's programs start as.
    bool started_elevated = false;
    // A persistent machine's first save (the whole machine, once it is made) runs on
    // a thread of its own, so a start does not wait for the disk; the machine is
    // used meanwhile under its lock as usual, and the thread is joined with it.
    bool first_save_in_background = false;
};

class SimPc : public std::enable_shared_from_this<SimPc> {
public:
    static std::shared_ptr<SimPc> create(StartOptions options = {});
    ~SimPc();

    // The seam built on this machine, to install or scope. Its parts share
    // ownership of the machine, so an installed system keeps it alive.
    std::shared_ptr<System> system();

    // ---- registry (keys are case-insensitive, sub-keys enumerate in name order,
    // values in the order they were created)
    void set_value(Hive hive, const std::string& path, const std::string& name, RegType type, RegValue value);
    std::optional<RegEntry> value(Hive hive, const std::string& path, const std::string& name);
    bool key_exists(Hive hive, const std::string& path);
    void remove_key(Hive hive, const std::string& path);
    // Every access to this key and below is refused, as for a protected key.
    void refuse_access(Hive hive, const std::string& path);

    // ---- elevation: while not elevated, HKLM writes are refused. set_elevated sets
    // this process and, on a shared machine, every program started on it later,
    // except through the UAC prompt: such a start runs elevated.
    void set_elevated(bool elevated);
    bool elevated();
    void set_elevation_accepted(bool accepted);  // whether the UAC prompt is accepted
    std::vector<ElevatedCall> elevated_calls();

    // ---- commands
    // An exact argument vector (program name normalised) gets exactly this answer.
    void answer(const Args& args, CommandAnswer answer);
    // A stateful handler for one program; the newest handler is asked first.
    void handle(const std::string& program, CommandHandler handler);
    std::vector<Args> command_log();
    void clear_command_log();
    // A detached start of a program that is not a known tool; recorded in the log.
    // A shell line's start shows here as its cmd.exe arguments too.
    std::vector<Args> detached_starts();
    std::vector<ShellLineStart> shell_line_starts();

    // ---- shell
    std::vector<ShellCall> shell_calls();
    // Replaces what opening a web address does (the sign-in flow plays a browser).
    void set_url_opener(std::function<Result(const std::string&)> opener);

    // ---- files: real folders under dir(); entries marked in use cannot be removed
    std::filesystem::path dir() const { return dir_; }
    std::filesystem::path folder(KnownFolder folder) const;
    // C:\$Recycle.Bin: what the shell's empty_recycle_bin clears.
    std::filesystem::path recycle_bin_folder() const;
    void mark_in_use(const std::filesystem::path& path);
    // Whether a hold (Files::hold_file) keeps the file now.
    bool held(const std::filesystem::path& path);

    // ---- clock (manual unless real_clock): sleeps advance it at once
    void advance(std::chrono::milliseconds duration);
    std::vector<std::chrono::milliseconds> sleeps();
    // On the real clock the machine plays a real PC (`--simulate`): its slow tools
    // take their own time then. A manual clock's machine answers at once.
    bool real_clock() const { return options_.real_clock; }

    // ---- state of stateful handlers (services, power plans, ...), saved with the
    // registry. Call changed() after modifying it under lock().
    nlohmann::ordered_json& state();
    std::recursive_mutex& lock() { return mutex_; }
    void changed();

    static std::string program_name(const std::string& program);
    // What StartOptions::tool_delay comes to for one program: a little more or less,
    // by program, and the same for the program on every machine.
    std::chrono::milliseconds tool_delay(const std::string& program) const;

private:
    explicit SimPc(StartOptions options);
    struct Key;
    friend class SimRegistry;
    friend class SimProcesses;
    friend class SimElevation;
    friend class SimShell;
    friend class SimFiles;
    friend class SimClock;
    friend class SimHold;

    Key* find_key(Hive hive, const std::string& path);
    Key* make_key(Hive hive, const std::string& path);
    bool refused(Hive hive, const std::string& path);
    std::optional<CommandAnswer> dispatch(const Args& args);
    // args with the real program, for a start of own_executable() on a machine that has one.
    std::optional<Args> own_program_command(const Args& args);

    // ---- the machine file (sim_machine_file.cpp)
    void load();
    void save();
    // Takes in what another process saved since this one last read or wrote the file.
    void catch_up();
    nlohmann::ordered_json snapshot() const;
    void restore(const nlohmann::ordered_json& snapshot);
    // Which version of the machine file is there now, to tell whether another process saved.
    std::optional<FileVersion> file_version() const;
    std::optional<nlohmann::ordered_json> read_saved();
    bool write_saved(const nlohmann::ordered_json& snapshot);

    StartOptions options_;
    std::filesystem::path dir_;
    bool owns_dir_ = false;
    std::string save_tag_;  // names this machine's own temporary file beside the saved one
    bool holding_saves_ = false;      // while the machine is made: one save at the end
    nlohmann::ordered_json saved_;    // the machine as this process last read or wrote it
    std::optional<FileVersion> saved_version_;
    std::shared_ptr<Processes> real_processes_;  // runs real_executable
    std::recursive_mutex mutex_;
    std::thread first_save_;
    std::unique_ptr<Key> hkcu_;
    std::unique_ptr<Key> hklm_;
    std::set<std::string> refused_;  // "HKLM\\lower\\path"
    bool elevated_ = true;          // this process
    bool starts_elevated_ = true;   // saved: whether a program started here is elevated
    bool elevation_accepted_ = true;
    std::vector<ElevatedCall> elevated_calls_;
    std::vector<std::pair<Args, CommandAnswer>> answers_;
    std::vector<std::pair<std::string, CommandHandler>> handlers_;
    std::vector<Args> command_log_;
    std::vector<Args> detached_;
    std::vector<ShellLineStart> shell_line_starts_;
    std::vector<ShellCall> shell_calls_;
    std::function<Result(const std::string&)> url_opener_;
    std::set<std::string> in_use_;
    std::multiset<std::string> held_;  // one entry per live hold
    std::chrono::system_clock::time_point manual_now_;
    std::chrono::steady_clock::time_point manual_steady_;
    std::vector<std::chrono::milliseconds> sleeps_;
    nlohmann::ordered_json state_ = nlohmann::ordered_json::object();
    std::unique_ptr<SimRegistry> registry_;
    std::unique_ptr<SimProcesses> processes_;
    std::unique_ptr<SimElevation> elevation_;
    std::unique_ptr<SimShell> shell_;
    std::unique_ptr<SimFiles> files_;
    std::unique_ptr<SimClock> clock_;
};

// The believable gaming PC: each subsystem seeds what its tools and keys read.
// Seeders run in order on a fresh machine; later subsystems add theirs here.
void seed_default_machine(SimPc& pc);

// The stateful tool handlers of every subsystem. Handlers are code, not saved state,
// so every machine gets them, fresh or restored from DIR.
void teach_default_tools(SimPc& pc);

// The folder named by `--simulate=DIR` or QUARVEL_SIMULATE, when simulation is asked for.
std::optional<std::filesystem::path> simulation_dir(const std::vector<std::string>& args);

// QUARVEL_SIM_TOOL_DELAY_MS: how long every simulated tool takes in simulate mode,
// so the demo feels a real PC's tools. Zero when unset or not a whole number.
std::chrono::milliseconds tool_delay_from_environment();

}  // namespace quarvel::platform::sim
