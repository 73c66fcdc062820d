#pragma once

// One child process the Win32 way: started from a file that is never searched
// for, with a hidden console, inside a job object that holds it and everything it
// starts, waited for with a time limit, its output read through pipes of our own.

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/system.h"

namespace quarvel::platform {

struct ChildCommand {
    std::wstring application;   // the file to start
    std::wstring command_line;  // as the child's runtime will parse it
    std::string name;           // how messages name the program
};

// args[0] resolved by resolve_program against System32, the rest quoted for the runtime.
ChildCommand child_command(const Args& args);

enum class Capture {
    None,      // the child keeps its own hidden console
    Separate,  // standard output and standard error through a pipe each
    Merged,    // standard error joins standard output in one pipe
};

using OutputSink = std::function<void(std::string_view)>;

// What happens to a child still running at its time limit.
enum class AtTimeLimit {
    Kill,          // it and everything it started are killed
    LeaveRunning,  // the wait ends; it goes on, no longer held by the job
};

struct ChildOutcome {
    bool started = false;
    bool timed_out = false;     // killed at the time limit
    bool left_running = false;  // still running at the time limit, and left so
    int exit_code = -1;
    std::string error;  // why it did not start, or that it ran out of time
};

// Runs the child and waits at most timeout_seconds (no limit when not positive), or
// until `stop` is requested, which ends it as a time-out does.
// Raw output bytes go to on_out (standard output, or both streams when Merged) and
// on_err (standard error when Separate), on the calling thread, as they arrive.
// A child that runs out of time is killed together with every process it started,
// unless at_limit says to leave it; one that ends in time leaves the processes it
// started running.
ChildOutcome run_child(const ChildCommand& command, Capture capture, const OutputSink& on_out,
                       const OutputSink& on_err, double timeout_seconds, AtTimeLimit at_limit = AtTimeLimit::Kill,
                       std::stop_token stop = {});

// Whose rights a child started on its own has.
enum class ChildRights {
    Own,       // this process's
    Standard,  // this user's without administrator rights (standard_rights.h)
};

// Starts the child and lets it go: no job, no shared handle, no wait. With an
// environment, the child's is this process's with those variables set on top; with
// a folder, that is its current folder.
Result start_child(const ChildCommand& command, const ChildEnvironment* environment = nullptr,
                   const std::filesystem::path& folder = {}, ChildRights rights = ChildRights::Own);

}  // namespace quarvel::platform
