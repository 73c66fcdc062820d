// Console programs on a POSIX host: the same rules as on Windows (argument vector,
// no shell, separate streams, a time limit that kills the child's whole group), so
// the command rules are exercised against real processes off Windows too.

#include <stdexcept>
#include <system_error>

#include "platform/child_environment.h"
#include "platform/host/child_process.h"
#include "platform/native.h"
#include "platform/text.h"

namespace quarvel::platform {

namespace {

using host::Child;
using host::Deadline;
using host::OutputSink;
using host::Pipe;

constexpr const char* NO_PROGRAM = "No program to run.";
constexpr const char* HOST_SHELL = "/bin/sh";

std::string timed_out_text(const std::string& program, double timeout) {
    return program + " timed out after " + plain_number(timeout) + " s.";
}

// The status the subshell wrote, or -1 when it ended without writing one.
int exit_status(const std::string& written) {
    try {
        return std::stoi(written);
    } catch (const std::logic_error&) {
        return -1;
    }
}

std::string failure_text(const char* what, const std::string& program, const std::system_error& failure) {
    return std::string(what) + " " + program + ": " + failure.code().message() + ".";
}

// Starts and waits for one child. `run` starts it, marks the outcome started and
// returns the exit code, or nothing when the time ran out. A failure while it runs
// is reported like a start failure; the child has been killed by then.
template <class Outcome, class Run>
Outcome run_child(const Args& args, double timeout, Run&& run) {
    Outcome outcome;
    if (args.empty()) {
        outcome.error = NO_PROGRAM;
        return outcome;
    }
    try {
        if (std::optional<int> code = run(outcome)) {
            outcome.exit_code = *code;
        } else {
            outcome.timed_out = true;
            outcome.error = timed_out_text(args.front(), timeout);
        }
    } catch (const std::system_error& failure) {
        outcome.error = failure_text(outcome.started ? "Could not run" : "Could not start", args.front(), failure);
        outcome.started = false;
    }
    return outcome;
}

class HostProcesses final : public Processes {
public:
    CommandOutput run(const Args& args, double timeout_seconds) override {
        std::string out;
        std::string err;
        CommandOutput output = run_child<CommandOutput>(args, timeout_seconds, [&](CommandOutput& outcome) {
            Pipe out_pipe = host::make_pipe();
            Pipe err_pipe = host::make_pipe();
            Child child = Child::start(args, {out_pipe.write.get(), err_pipe.write.get()});
            outcome.started = true;
            out_pipe.write.reset();
            err_pipe.write.reset();
            std::vector<OutputSink> outputs;
            outputs.push_back({std::move(out_pipe.read), [&](std::string_view chunk) { out.append(chunk); }});
            outputs.push_back({std::move(err_pipe.read), [&](std::string_view chunk) { err.append(chunk); }});
            return host::collect(child, outputs, Deadline(timeout_seconds));
        });
        output.out = normalize_line_ends(out);
        output.err = normalize_line_ends(err);
        return output;
    }

    ProcessExit run_streaming(const Args& args, const std::function<void(std::string_view)>& on_output,
                              double timeout_seconds, std::stop_token stop) override {
        ProcessExit exit = run_child<ProcessExit>(args, timeout_seconds, [&](ProcessExit& outcome) {
            Pipe merged = host::make_pipe();
            Child child = Child::start(args, {merged.write.get(), merged.write.get()});
            outcome.started = true;
            merged.write.reset();
            std::vector<OutputSink> outputs;
            outputs.push_back({std::move(merged.read), on_output});
            return host::collect(child, outputs, Deadline(timeout_seconds, stop));
        });
        if (exit.timed_out && stop.stop_requested()) exit.error = args.front() + " was stopped.";
        return exit;
    }

    ProcessExit run_wait(const Args& args, double timeout_seconds) override {
        return run_child<ProcessExit>(args, timeout_seconds, [&](ProcessExit& outcome) {
            Child child = Child::start(args, {});
            outcome.started = true;
            return child.finish_by(Deadline(timeout_seconds));
        });
    }

    Result start_detached(const Args& args) override {
        if (args.empty()) return {false, NO_PROGRAM};
        try {
            host::start_detached(args);
            return {true, ""};
        } catch (const std::system_error& failure) {
            return {false, failure_text("Could not start", args.front(), failure)};
        }
    }

    Result start_shell_line_detached(const ShellLineStart& start) override {
        if (const std::string invalid = child_environment_error(start.environment); !invalid.empty()) {
            return {false, "Could not start " + std::string(HOST_SHELL) + ": " + invalid};
        }
        try {
            host::start_detached({HOST_SHELL, "-c", start.line}, start.environment, start.folder);
            return {true, ""};
        } catch (const std::system_error& failure) {
            return {false, failure_text("Could not start", HOST_SHELL, failure)};
        }
    }

    // The host's counterpart of `cmd.exe /d /s /c`: the POSIX shell reads the line.
    ProcessExit run_shell_line(const std::string& command_line, double timeout_seconds) override {
        return run_wait({HOST_SHELL, "-c", command_line}, timeout_seconds);
    }

    // The child shell starts a subshell in the background and ends at once. The
    // subshell runs the line and writes its exit status on descriptor 3; being no
    // child of ours, it can be left running at the time limit and is reaped by init.
    CommandOutput run_shell_line_captured(const std::string& command_line, double wait_seconds) override {
        const Args args{HOST_SHELL, "-c", std::string("(") + HOST_SHELL + " -c \"$1\" 3>&-; echo $? >&3) &", "sh",
                        command_line};
        std::string out;
        std::string err;
        std::string status;
        CommandOutput output;
        try {
            Pipe out_pipe = host::make_pipe();
            Pipe err_pipe = host::make_pipe();
            Pipe status_pipe = host::make_pipe();
            Child shell = Child::start(args, {out_pipe.write.get(), err_pipe.write.get(), status_pipe.write.get()});
            output.started = true;
            out_pipe.write.reset();
            err_pipe.write.reset();
            status_pipe.write.reset();
            shell.finish_by(Deadline(wait_seconds));
            std::vector<OutputSink> outputs;
            outputs.push_back({std::move(status_pipe.read), [&](std::string_view chunk) { status.append(chunk); }});
            outputs.push_back({std::move(out_pipe.read), [&](std::string_view chunk) { out.append(chunk); }});
            outputs.push_back({std::move(err_pipe.read), [&](std::string_view chunk) { err.append(chunk); }});
            if (host::read_until_closed(outputs, 0, Deadline(wait_seconds))) {
                output.exit_code = exit_status(status);
            } else {
                output.left_running = true;
                output.error = std::string(HOST_SHELL) + " still running after " + plain_number(wait_seconds) + " s.";
            }
        } catch (const std::system_error& failure) {
            output.error =
                failure_text(output.started ? "Could not run" : "Could not start", HOST_SHELL, failure);
            output.started = false;
        }
        output.out = normalize_line_ends(out);
        output.err = normalize_line_ends(err);
        return output;
    }
};

}  // namespace

std::shared_ptr<Processes> make_native_processes() { return std::make_shared<HostProcesses>(); }

}  // namespace quarvel::platform
