#pragma once

// A hidden batch script that deletes files once the programs holding them have
// ended (a running program cannot delete itself, nor an installer while it runs),
// optionally acts on what an ended program reported and starts a program again,
// then deletes itself. It outlives this process.
// It runs with the user's standard rights, also when this process has administrator
// rights: it lies in the user's temporary folder, where any program of the user
// could rewrite it while it runs, and acts on paths under folders the user owns.
// What it deletes and starts is the user's own, so those rights are enough; a
// program it starts again asks for more itself.
//
// The script is plain ASCII whatever the paths: it names them only as variables of
// its own environment (!QV_FILE_1!, ...), which the shell puts in once, as text,
// inside quotes, after it has read the line. So a "%", "&", parentheses or a
// non-ASCII letter in a path, the temporary folder's included, can neither break
// it nor change what it deletes. (On Windows a "!" cannot either; Wine's shell
// reads a "!" in a value again.)

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/system.h"

namespace quarvel::platform {

struct RemovalScript {
    // The script's file name in the temporary folder ("quarvel_cleanup_123.bat").
    std::string name;
    // Deleted each round; a name that is a folder is left alone. The rounds go on
    // while any of them is still there, at most `rounds` times.
    std::vector<std::filesystem::path> files;
    int rounds = 60;
    // Before each round, so a program that is closing has let go of its file.
    std::chrono::seconds pause{3};
    // Read once the rounds are over, before any restart: a program that ended
    // (an installer) left a report and, when it did its job, a mark.
    struct Outcome {
        // Copied to `report_copy` when it exists.
        std::filesystem::path report;
        std::filesystem::path report_copy;
        // Only when it exists are `on_success` deleted (a folder is left alone), once.
        std::filesystem::path success_mark;
        std::vector<std::filesystem::path> on_success;
    };
    std::optional<Outcome> outcome;
    // Started once the rounds are over, when it exists and no program of its file
    // name runs (an update that failed left the old version closed).
    std::optional<std::filesystem::path> restart;
};

// The script's lines, each ended by CR LF.
std::string removal_script_text(const RemovalScript& script);

// The variables the script reads, for the script written at `script_file`.
ChildEnvironment removal_script_environment(const RemovalScript& script, const std::filesystem::path& script_file);

// Writes the script into the temporary folder (replacing an old one of that name)
// and starts it hidden without waiting, with standard rights: `System32\cmd.exe
// /d /v:on /s /c "".\<name>""` in that folder. (false, why) when it could not be
// written or started; Windows only.
Result start_removal_script(const RemovalScript& script);

}  // namespace quarvel::platform
