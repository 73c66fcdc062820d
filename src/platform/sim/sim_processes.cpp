// Console tools on the simulated PC: every run is logged and answered from the
// exact answers a test gave or by the handler of its program.

#include <sstream>

#include "platform/sim/sim_parts.h"
#include "platform/text.h"

namespace quarvel::platform::sim {

namespace {

constexpr const char* NOT_FOUND = "The system cannot find the file specified.";

std::string format_seconds(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

CommandOutput timed_out(double seconds) {
    return {true, true, -1, "", "", "The command timed out after " + format_seconds(seconds) + " s."};
}

ProcessExit to_exit(const CommandOutput& output) {
    return {output.started, output.timed_out, output.exit_code, output.error};
}

}  // namespace

// ---------------------------------------------------------------- the seam's part

CommandOutput SimProcesses::run(const Args& args, double timeout_seconds) {
    auto answer = pc_.dispatch(args);
    if (!answer) return {false, false, -1, "", "", NOT_FOUND};
    if (answer->hang) return timed_out(timeout_seconds);
    return {true, false, answer->exit_code, normalize_line_ends(answer->out), normalize_line_ends(answer->err), ""};
}

ProcessExit SimProcesses::run_streaming(const Args& args, const std::function<void(std::string_view)>& on_output,
                                        double timeout_seconds) {
    auto answer = pc_.dispatch(args);
    if (!answer) return {false, false, -1, NOT_FOUND};
    if (!answer->out.empty()) on_output(answer->out);
    if (!answer->err.empty()) on_output(answer->err);
    if (answer->hang) return to_exit(timed_out(timeout_seconds));
    return {true, false, answer->exit_code, ""};
}

ProcessExit SimProcesses::run_wait(const Args& args, double timeout_seconds) {
    auto answer = pc_.dispatch(args);
    if (!answer) return {false, false, -1, NOT_FOUND};
    if (answer->hang) return to_exit(timed_out(timeout_seconds));
    return {true, false, answer->exit_code, ""};
}

Result SimProcesses::start_detached(const Args& args) {
    std::lock_guard guard(pc_.mutex_);
    pc_.command_log_.push_back(args);
    pc_.detached_.push_back(args);
    return {true, ""};
}

ProcessExit SimProcesses::run_shell_line(const std::string& command_line, double timeout_seconds) {
    return run_wait({"cmd", "/d", "/s", "/c", command_line}, timeout_seconds);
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

}  // namespace quarvel::platform::sim
