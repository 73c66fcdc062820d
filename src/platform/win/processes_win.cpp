#include <windows.h>

#include "platform/native.h"
#include "platform/text.h"
#include "platform/win/child_process.h"
#include "platform/win/system_folders.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

namespace {

constexpr const char* NO_PROGRAM = "No program to run.";

ProcessExit process_exit(const ChildOutcome& outcome) {
    return {outcome.started, outcome.timed_out, outcome.exit_code, outcome.error};
}

// Console programs write their pipes in the console's (OEM) code page, not in
// the ANSI one.
std::string console_text(const std::string& bytes) { return normalize_line_ends(from_code_page(bytes, CP_OEMCP)); }

CommandOutput command_output(const ChildOutcome& outcome, const std::string& out, const std::string& err) {
    CommandOutput output;
    output.started = outcome.started;
    output.timed_out = outcome.timed_out;
    output.left_running = outcome.left_running;
    output.exit_code = outcome.exit_code;
    output.error = outcome.error;
    output.out = console_text(out);
    output.err = console_text(err);
    return output;
}

// /s takes everything between the first and the last quote as the line, so the
// line keeps its own quotes; /d skips AutoRun commands; /v:on lets a line name
// its variables as !NAME!, which are put in after the line has been read.
ChildCommand shell_line(const std::string& command_line, const wchar_t* switches = L"/d /s /c") {
    const std::wstring cmd = (system_directory() / L"cmd.exe").wstring();
    return {cmd, L"\"" + cmd + L"\" " + switches + L" \"" + widen(command_line) + L"\"", "cmd.exe"};
}

class Win32Processes final : public Processes {
public:
    CommandOutput run(const Args& args, double timeout_seconds) override {
        if (args.empty()) {
            CommandOutput output;
            output.error = NO_PROGRAM;
            return output;
        }
        std::string out;
        std::string err;
        const ChildOutcome outcome = run_child(
            child_command(args), Capture::Separate, [&out](std::string_view chunk) { out.append(chunk); },
            [&err](std::string_view chunk) { err.append(chunk); }, timeout_seconds);
        return command_output(outcome, out, err);
    }

    ProcessExit run_streaming(const Args& args, const std::function<void(std::string_view)>& on_output,
                              double timeout_seconds, std::stop_token stop) override {
        if (args.empty()) return {false, false, -1, NO_PROGRAM};
        return process_exit(
            run_child(child_command(args), Capture::Merged, on_output, {}, timeout_seconds, AtTimeLimit::Kill,
                      std::move(stop)));
    }

    ProcessExit run_wait(const Args& args, double timeout_seconds) override {
        if (args.empty()) return {false, false, -1, NO_PROGRAM};
        return process_exit(run_child(child_command(args), Capture::None, {}, {}, timeout_seconds));
    }

    Result start_detached(const Args& args) override {
        if (args.empty()) return {false, NO_PROGRAM};
        return start_child(child_command(args));
    }

    Result start_shell_line_detached(const ShellLineStart& start) override {
        return start_child(shell_line(start.line, L"/d /v:on /s /c"), &start.environment, start.folder,
                           ChildRights::Standard);
    }

    ProcessExit run_shell_line(const std::string& command_line, double timeout_seconds) override {
        return process_exit(run_child(shell_line(command_line), Capture::None, {}, {}, timeout_seconds));
    }

    CommandOutput run_shell_line_captured(const std::string& command_line, double wait_seconds) override {
        std::string out;
        std::string err;
        const ChildOutcome outcome = run_child(
            shell_line(command_line), Capture::Separate, [&out](std::string_view chunk) { out.append(chunk); },
            [&err](std::string_view chunk) { err.append(chunk); }, wait_seconds, AtTimeLimit::LeaveRunning);
        return command_output(outcome, out, err);
    }
};

}  // namespace

std::shared_ptr<Processes> make_native_processes() { return std::make_shared<Win32Processes>(); }

}  // namespace quarvel::platform
