// Console tools on the simulated PC: every run is logged and answered from the
// exact answers a test gave or by the handler of its program, and takes the time
// its answer says.

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/child_environment.h"
#include "platform/sim/sim_parts.h"
#include "platform/sim/sim_tool_text.h"
#include "platform/text.h"

namespace quarvel::platform::sim {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// As the Win32 runner words them, naming the program as the caller gave it.
std::string not_found(const Args& args) {
    if (args.empty()) return "No program to run.";
    return "Could not start " + args.front() + ": The system cannot find the file specified.";
}

// A tool's time against the caller's limit. The waits pass on the real clock even
// on a machine with a manual clock: that clock never moves by itself, and a tool
// that is meant to take its time must be felt by the thread that runs it.
class ToolTime {
public:
    explicit ToolTime(double timeout_seconds, std::stop_token stop = {}) : stop_(std::move(stop)) {
        // Like the real runners: a limit that is not a positive, finite number of seconds is none.
        if (std::isfinite(timeout_seconds) && timeout_seconds > 0) {
            limit_ = steady_clock::now() + std::chrono::duration_cast<steady_clock::duration>(
                                               std::chrono::duration<double>(timeout_seconds));
        }
    }

    // Waits `duration`, or until the limit or a stop request when that comes
    // first: then false.
    bool wait(milliseconds duration) {
        if (limit_ && steady_clock::now() + duration > *limit_) {
            sleep_until(*limit_);
            return false;
        }
        if (duration > milliseconds::zero()) sleep_until(steady_clock::now() + duration);
        return !stop_.stop_requested();
    }

    bool stopped() const { return stop_.stop_requested(); }

    // A hang: on the real clock it lasts until the limit, which then kills it; on a
    // manual clock, or without a limit, the kill is reported at once.
    void hang(bool real_clock) {
        if (real_clock && limit_) sleep_until(*limit_);
    }

private:
    // A stop request wakes the wait at once, as ending a real tool does.
    void sleep_until(steady_clock::time_point until) {
        std::mutex lock;
        std::condition_variable_any woken;
        std::unique_lock guard(lock);
        woken.wait_until(guard, stop_, until, [] { return false; });
    }

    std::optional<steady_clock::time_point> limit_;
    std::stop_token stop_;
};

CommandOutput timed_out(const Args& args, double seconds) {
    return {true, true, -1, "", "", args.front() + " timed out after " + plain_number(seconds) + " s."};
}

ProcessExit to_exit(const CommandOutput& output) {
    return {output.started, output.timed_out, output.exit_code, output.error};
}

}  // namespace

// ---------------------------------------------------------------- the seam's part

// Every run goes through here: the answer's pieces are handed to on_piece as their
// time comes, and the outcome carries what was printed outside the pieces.
CommandOutput SimProcesses::play(const Args& args, double timeout_seconds,
                                 const std::function<void(std::string_view)>& on_piece, std::stop_token stop) {
    auto answer = pc_.dispatch(args);
    if (!answer) return {false, false, -1, "", "", not_found(args)};
    ToolTime time(timeout_seconds, std::move(stop));
    // A stopped tool prints nothing more: it ends where it was.
    auto cut_short = [&] {
        if (!time.stopped()) return timed_out(args, timeout_seconds);
        return CommandOutput{true, true, -1, "", "", SimPc::program_name(args.front()) + " was stopped."};
    };
    if (!time.wait(answer->delay + pc_.tool_delay(args.front()))) return cut_short();
    for (const auto& piece : answer->pieces) {
        if (!time.wait(piece.after)) return cut_short();
        on_piece(piece.text);
    }
    if (answer->hang) {
        time.hang(pc_.options_.real_clock);
        return cut_short();
    }
    return {true, false, answer->exit_code, answer->out, answer->err, ""};
}

// A run of the program's own executable is the real program's, and whatever it
// changed on the machine is taken in as soon as it has ended.
CommandOutput SimProcesses::run(const Args& args, double timeout_seconds) {
    if (auto real = pc_.own_program_command(args)) {
        CommandOutput output = pc_.real_processes_->run(*real, timeout_seconds);
        pc_.catch_up();
        return output;
    }
    std::string printed;
    CommandOutput output = play(args, timeout_seconds, [&](std::string_view piece) { printed.append(piece); });
    if (!output.started) return output;
    output.out = normalize_line_ends(printed + output.out);
    output.err = normalize_line_ends(output.err);
    return output;
}

ProcessExit SimProcesses::run_streaming(const Args& args, const std::function<void(std::string_view)>& on_output,
                                        double timeout_seconds, std::stop_token stop) {
    if (auto real = pc_.own_program_command(args)) {
        ProcessExit exit = pc_.real_processes_->run_streaming(*real, on_output, timeout_seconds, stop);
        pc_.catch_up();
        return exit;
    }
    const CommandOutput output = play(args, timeout_seconds, on_output, std::move(stop));
    if (!output.out.empty()) on_output(output.out);
    if (!output.err.empty()) on_output(output.err);
    return to_exit(output);
}

ProcessExit SimProcesses::run_wait(const Args& args, double timeout_seconds) {
    if (auto real = pc_.own_program_command(args)) {
        ProcessExit exit = pc_.real_processes_->run_wait(*real, timeout_seconds);
        pc_.catch_up();
        return exit;
    }
    return to_exit(play(args, timeout_seconds, [](std::string_view) {}));
}

Result SimProcesses::start_detached(const Args& args) {
    if (auto real = pc_.own_program_command(args)) {
        std::lock_guard guard(pc_.mutex_);
        pc_.detached_.push_back(args);
        return pc_.real_processes_->start_detached(*real);
    }
    std::lock_guard guard(pc_.mutex_);
    pc_.command_log_.push_back(args);
    pc_.detached_.push_back(args);
    return {true, ""};
}

// Recorded, and run by nothing: the simulated shell has no scripts to read.
Result SimProcesses::start_shell_line_detached(const ShellLineStart& start) {
    if (const std::string invalid = child_environment_error(start.environment); !invalid.empty()) {
        return {false, "Could not start cmd.exe: " + invalid};
    }
    const Args args{"cmd", "/d", "/v:on", "/s", "/c", start.line};
    std::lock_guard guard(pc_.mutex_);
    pc_.command_log_.push_back(args);
    pc_.detached_.push_back(args);
    pc_.shell_line_starts_.push_back(start);
    return {true, ""};
}

ProcessExit SimProcesses::run_shell_line(const std::string& command_line, double timeout_seconds) {
    return run_wait({"cmd", "/d", "/s", "/c", command_line}, timeout_seconds);
}

// A line still running at the limit is an uninstaller waiting in its window: left running.
CommandOutput SimProcesses::run_shell_line_captured(const std::string& command_line, double wait_seconds) {
    CommandOutput output = run({"cmd", "/d", "/s", "/c", command_line}, wait_seconds);
    if (output.timed_out) {
        output.timed_out = false;
        output.left_running = true;
        output.error = "cmd.exe still running after " + plain_number(wait_seconds) + " s.";
    }
    return output;
}

// ---------------------------------------------------------------- SimPc's command calls

void SimPc::answer(const Args& args, CommandAnswer answer) {
    std::lock_guard guard(mutex_);
    Args key = args;
    if (!key.empty()) key[0] = program_name(key[0]);
    answers_.emplace_back(std::move(key), std::move(answer));
}

void SimPc::handle(const std::string& program, CommandHandler handler) {
    std::lock_guard guard(mutex_);
    handlers_.emplace_back(program_name(program), std::move(handler));
}

std::optional<CommandAnswer> SimPc::dispatch(const Args& args) {
    std::lock_guard guard(mutex_);
    catch_up();
    command_log_.push_back(args);
    if (args.empty()) return std::nullopt;
    Args key = args;
    key[0] = program_name(key[0]);
    // Newest first, so a test can override what the default machine answers.
    for (auto it = answers_.rbegin(); it != answers_.rend(); ++it) {
        if (it->first == key) return it->second;
    }
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
        if (it->first != key[0]) continue;
        if (auto answer = it->second(args)) return answer;
    }
    return std::nullopt;
}

std::optional<Args> SimPc::own_program_command(const Args& args) {
    if (!real_processes_ || args.empty()) return std::nullopt;
    // Windows names a file case-insensitively.
    const auto same_file = [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return ascii_lower(path_utf8(a.lexically_normal())) == ascii_lower(path_utf8(b.lexically_normal()));
    };
    if (!same_file(utf8_path(args.front()), files_->own_executable())) return std::nullopt;
    std::lock_guard guard(mutex_);
    command_log_.push_back(args);
    Args real = args;
    real.front() = path_utf8(options_.real_executable);
    return real;
}

std::chrono::milliseconds SimPc::tool_delay(const std::string& program) const {
    if (options_.tool_delay <= milliseconds::zero()) return milliseconds::zero();
    // FNV-1a of the program's name picks its share, so the spread never changes.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : program_name(program)) hash = (hash ^ c) * 16777619u;
    constexpr int SPREAD_PERCENT = 16;
    const int percent = 100 - SPREAD_PERCENT + static_cast<int>(hash % (2 * SPREAD_PERCENT + 1));
    return options_.tool_delay * percent / 100;
}

std::vector<Args> SimPc::command_log() {
    std::lock_guard guard(mutex_);
    return command_log_;
}

void SimPc::clear_command_log() {
    std::lock_guard guard(mutex_);
    command_log_.clear();
}

std::vector<Args> SimPc::detached_starts() {
    std::lock_guard guard(mutex_);
    return detached_;
}

std::vector<ShellLineStart> SimPc::shell_line_starts() {
    std::lock_guard guard(mutex_);
    return shell_line_starts_;
}

}  // namespace quarvel::platform::sim
