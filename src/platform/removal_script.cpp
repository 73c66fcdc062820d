#include "platform/removal_script.h"

#include <system_error>

#include "platform/new_file.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::platform {

namespace {

constexpr const char* CRLF = "\r\n";

std::string file_variable(std::size_t index) { return "QV_FILE_" + std::to_string(index + 1); }
std::string success_file_variable(std::size_t index) { return "QV_DONE_" + std::to_string(index + 1); }

// Tools by their full path: cmd.exe looks in the current folder before the PATH.
std::string tool(const char* name) { return std::string("\"!QV_SYSTEM32!\\") + name + "\""; }

std::string pause_line(std::chrono::seconds pause) {
    // ping waits a second between its echoes, so one more echo than seconds.
    return tool("PING.EXE") + " -n " + std::to_string(pause.count() + 1) + " 127.0.0.1 >nul";
}

// On Windows a path handed over with forward slashes would read as switches to del.
std::string windows_path(const std::filesystem::path& path) {
    std::filesystem::path preferred = path;
    return path_utf8(preferred.make_preferred());
}

bool plain_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

std::string removal_script_text(const RemovalScript& script) {
    std::vector<std::string> lines{
        "@echo off",
        "setlocal EnableExtensions EnableDelayedExpansion",
        "set /a n=0",
        ":wait",
        pause_line(script.pause),
        "set /a n+=1",
    };
    // "X\*" exists only for a folder X: a folder is never deleted, nor waited for.
    for (std::size_t i = 0; i < script.files.size(); ++i) {
        const std::string file = "\"!" + file_variable(i) + "!\"";
        const std::string inside = "\"!" + file_variable(i) + "!\\*\"";
        lines.push_back("if not exist " + inside + " del /f /q " + file + " >nul 2>&1");
    }
    lines.push_back("if %n% geq " + std::to_string(script.rounds) + " goto done");
    for (std::size_t i = 0; i < script.files.size(); ++i) {
        const std::string file = "\"!" + file_variable(i) + "!\"";
        const std::string inside = "\"!" + file_variable(i) + "!\\*\"";
        lines.push_back("if exist " + file + " if not exist " + inside + " goto wait");
    }
    lines.push_back(":done");
    if (script.outcome) {
        lines.push_back("if exist \"!QV_REPORT!\" copy /y \"!QV_REPORT!\" \"!QV_REPORT_COPY!\" >nul 2>&1");
        for (std::size_t i = 0; i < script.outcome->on_success.size(); ++i) {
            const std::string file = "\"!" + success_file_variable(i) + "!\"";
            const std::string inside = "\"!" + success_file_variable(i) + "!\\*\"";
            lines.push_back("if exist \"!QV_SUCCESS_MARK!\" if not exist " + inside + " del /f /q " + file +
                            " >nul 2>&1");
        }
    }
    if (script.restart) {
        // The process list goes through a file, not a pipe: each side of a pipe is
        // run by a shell of its own, which would read the names in its line again.
        lines.push_back(pause_line(script.pause));
        lines.push_back(tool("tasklist.exe") + " /NH /FI \"IMAGENAME eq !QV_RESTART_IMAGE!\" >\"!QV_SCRIPT!.txt\" 2>nul");
        lines.push_back(tool("find.exe") + " /I \"!QV_RESTART_IMAGE!\" <\"!QV_SCRIPT!.txt\" >nul 2>&1");
        lines.push_back("if errorlevel 1 if exist \"!QV_RESTART!\" start \"\" \"!QV_RESTART!\"");
        lines.push_back("del /f /q \"!QV_SCRIPT!.txt\" >nul 2>&1");
    }
    lines.push_back("del /f /q \"!QV_SCRIPT!\" >nul 2>&1");

    std::string text;
    for (const std::string& line : lines) text.append(line).append(CRLF);
    return text;
}

ChildEnvironment removal_script_environment(const RemovalScript& script, const std::filesystem::path& script_file) {
    ChildEnvironment environment{
        {"QV_SYSTEM32", windows_path(known_folder(KnownFolder::System32))},
        {"QV_SCRIPT", windows_path(script_file)},
    };
    for (std::size_t i = 0; i < script.files.size(); ++i) {
        environment.push_back({file_variable(i), windows_path(script.files[i])});
    }
    if (script.outcome) {
        environment.push_back({"QV_REPORT", windows_path(script.outcome->report)});
        environment.push_back({"QV_REPORT_COPY", windows_path(script.outcome->report_copy)});
        environment.push_back({"QV_SUCCESS_MARK", windows_path(script.outcome->success_mark)});
        for (std::size_t i = 0; i < script.outcome->on_success.size(); ++i) {
            environment.push_back({success_file_variable(i), windows_path(script.outcome->on_success[i])});
        }
    }
    if (script.restart) {
        environment.push_back({"QV_RESTART", windows_path(*script.restart)});
        environment.push_back({"QV_RESTART_IMAGE", path_utf8(script.restart->filename())});
    }
    return environment;
}

Result start_removal_script(const RemovalScript& script) {
    if (!is_windows()) return {false, WINDOWS_ONLY};
    if (!plain_file_name(script.name)) return {false, "\"" + script.name + "\" is not a script name."};
    const std::filesystem::path file = known_folder(KnownFolder::Temp) / script.name;
    // An old script of that name goes first; a link planted there goes itself.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (Result written = write_new_file(file, removal_script_text(script)); !written.ok) return written;
    // The shell starts in the temporary folder and is given the script's plain name.
    Result started = start_shell_line_detached(
        {"\".\\" + script.name + "\"", removal_script_environment(script, file), file.parent_path()});
    if (!started.ok) std::filesystem::remove(file, ignored);
    return started;
}

}  // namespace quarvel::platform
