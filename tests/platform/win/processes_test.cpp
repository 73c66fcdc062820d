#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "platform/native.h"
#include "platform/platform.h"
#include "win_test_support.h"

namespace quarvel::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::child_tool;
using testing::process_gone;
using testing::read_file;
using testing::TempFolder;
using testing::utf8;

class Win32ProcessesTest : public ::testing::Test {
protected:
    ScopedSystem guard_{make_native_system()};
    Processes& processes_ = *current().processes;
};

std::string in_quotes(const std::string& text) {
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

std::vector<DWORD> pids_in(const std::string& text) {
    std::vector<DWORD> pids;
    std::istringstream lines(text);
    for (unsigned long pid = 0; lines >> pid;) pids.push_back(static_cast<DWORD>(pid));
    return pids;
}

TEST_F(Win32ProcessesTest, RunCmdJudgesByExitCodeAndPrefersStandardOutput) {
    EXPECT_EQ(run_cmd({child_tool(), "--err", "  access is denied \r\n", "--exit", "1"}),
              (Result{false, "access is denied"}));
    EXPECT_EQ(run_cmd({child_tool(), "--out", "\r\n done \r\n", "--err", "a warning", "--exit", "0"}),
              (Result{true, "done"}));
    EXPECT_EQ(run_cmd({child_tool(), "--out", "half done", "--err", "then failed", "--exit", "2"}),
              (Result{false, "half done"}));
}

TEST_F(Win32ProcessesTest, CapturesBothStreamsSeparatelyWithLineEndsNormalised) {
    const CommandOutput output =
        processes_.run({child_tool(), "--out", "one\r\ntwo\r\n", "--err", "bad\rworse\r\n", "--exit", "5"}, 10);
    EXPECT_TRUE(output.started);
    EXPECT_FALSE(output.timed_out);
    EXPECT_EQ(output.exit_code, 5);
    EXPECT_EQ(output.out, "one\ntwo\n");
    EXPECT_EQ(output.err, "bad\nworse\n");
}

// Console programs write their pipes in the OEM code page; read as ANSI, every
// accented letter would come out as another one.
TEST_F(Win32ProcessesTest, DecodesConsoleOutputFromTheOemCodePage) {
    const std::string text = "caf\xC3\xA9 \xC3\xBC\xC3\xA8";  // café üè
    EXPECT_EQ(run_cmd({child_tool(), "--oem", text}), (Result{true, text}));
}

// The helper writes what its C runtime parsed into a UTF-8 file, so that no code
// page stands between the arguments and the comparison.
TEST_F(Win32ProcessesTest, ArgumentsArriveUnchanged) {
    const Args arguments{"",
                         "two words",
                         "trailing\\",
                         "C:\\Program Files\\",
                         "say \"hi\"",
                         "\"",
                         "\\\"",
                         "a\\\\\"b\\\\",
                         "tab\tinside",
                         "%PATH% & | < > ^",
                         "unicode \xC3\xBC\xE2\x82\xAC\xE6\x97\xA5"};
    TempFolder folder;
    const auto received = folder / L"args.txt";
    Args command{child_tool(), "--args-to", utf8(received)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string expected;
    for (const auto& argument : arguments) expected += argument + "\n";

    EXPECT_EQ(processes_.run(command, 10).exit_code, 0);
    EXPECT_EQ(read_file(received), expected);
}

TEST_F(Win32ProcessesTest, BareNamesStartTheSystemsOwnTools) {
    EXPECT_EQ(run_cmd({"cmd", "/d", "/c", "echo ready"}), (Result{true, "ready"}));
}

// A child that ends in time may leave a program of its own running (an
// uninstaller restarting itself from a copy): the call neither waits for it
// nor kills it.
TEST_F(Win32ProcessesTest, ProcessesLeftByAChildThatEndedInTimeKeepRunning) {
    const CommandOutput output = processes_.run({child_tool(), "--spawn-sleeper", "60000", "--out", "done"}, 30);
    EXPECT_EQ(output.exit_code, 0);
    const std::vector<DWORD> pids = pids_in(output.out);
    ASSERT_EQ(pids.size(), 1u) << output.out;
    EXPECT_THAT(output.out, HasSubstr("done"));
    EXPECT_FALSE(process_gone(pids[0]));

    HANDLE sleeper = OpenProcess(PROCESS_TERMINATE, FALSE, pids[0]);
    ASSERT_NE(sleeper, nullptr);
    TerminateProcess(sleeper, 0);
    CloseHandle(sleeper);
}

TEST_F(Win32ProcessesTest, StreamingMergesBothStreamsInOrder) {
    std::string seen;
    const ProcessExit exit = processes_.run_streaming(
        {child_tool(), "--out", "first ", "--err", "second ", "--out", "third", "--exit", "3"},
        [&seen](std::string_view chunk) { seen.append(chunk); }, 10);
    EXPECT_TRUE(exit.started);
    EXPECT_EQ(exit.exit_code, 3);
    EXPECT_EQ(seen, "first second third");

    const ProcessExit late = processes_.run_streaming({child_tool(), "--out", "begun", "--sleep", "60000"},
                                                      [&seen](std::string_view chunk) { seen.append(chunk); }, 1);
    EXPECT_TRUE(late.timed_out);
    EXPECT_THAT(late.error, HasSubstr("timed out after 1 s"));
    EXPECT_THAT(seen, HasSubstr("begun"));
}

TEST_F(Win32ProcessesTest, StreamingEndsTheProgramOnceAStopIsRequested) {
    std::stop_source stop;
    std::string seen;
    const ProcessExit exit = processes_.run_streaming(
        {child_tool(), "--out", "begun", "--sleep", "60000", "--out", "never"},
        [&](std::string_view chunk) {
            seen.append(chunk);
            if (seen.find("begun") != std::string::npos) stop.request_stop();
        },
        60, stop.get_token());
    EXPECT_TRUE(exit.started);
    EXPECT_TRUE(exit.timed_out);
    EXPECT_THAT(exit.error, HasSubstr("was stopped"));
    EXPECT_EQ(seen, "begun");
}

TEST_F(Win32ProcessesTest, RunWaitGivesTheExitCodeOrKillsOnTimeOut) {
    EXPECT_EQ(processes_.run_wait({child_tool(), "--exit", "7"}, 10).exit_code, 7);

    const ProcessExit late = processes_.run_wait({child_tool(), "--sleep", "60000"}, 1);
    EXPECT_TRUE(late.timed_out);
    EXPECT_THAT(late.error, HasSubstr("timed out after 1 s"));
}

TEST_F(Win32ProcessesTest, ShellLinesRunThroughTheCommandShellWithTheirQuotesIntact) {
    TempFolder folder;
    const std::string marker = utf8(folder / L"with space.txt");
    const ProcessExit exit =
        processes_.run_shell_line(in_quotes(child_tool()) + " --write " + in_quotes(marker) + " written & exit /b 4", 10);
    EXPECT_TRUE(exit.started);
    EXPECT_EQ(exit.exit_code, 4);
    EXPECT_EQ(read_file(folder / L"with space.txt"), "written");

    const ProcessExit late = processes_.run_shell_line(in_quotes(child_tool()) + " --sleep 60000", 1);
    EXPECT_TRUE(late.timed_out);
}

TEST_F(Win32ProcessesTest, CapturedShellLinesGiveBothStreamsAndTheExitCode) {
    const CommandOutput output = processes_.run_shell_line_captured(
        in_quotes(child_tool()) + " --out \"a b\" --err \"went wrong\" --exit 1602", 10);
    EXPECT_TRUE(output.started);
    EXPECT_FALSE(output.left_running);
    EXPECT_EQ(output.exit_code, 1602);
    EXPECT_EQ(output.out, "a b");
    EXPECT_EQ(output.err, "went wrong");
}

TEST_F(Win32ProcessesTest, CapturedShellLineStillRunningAtItsLimitIsLeftRunning) {
    TempFolder folder;
    const auto marker = folder / L"later.txt";
    const CommandOutput output = processes_.run_shell_line_captured(
        in_quotes(child_tool()) + " --sleep 3000 --write " + in_quotes(utf8(marker)) + " done", 1);
    EXPECT_TRUE(output.started);
    EXPECT_TRUE(output.left_running);
    EXPECT_FALSE(output.timed_out);
    for (int i = 0; i < 400 && read_file(marker) != "done"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(marker), "done");
}

TEST_F(Win32ProcessesTest, DetachedProgramsRunOnTheirOwn) {
    TempFolder folder;
    const auto marker = folder / L"detached.txt";
    ASSERT_TRUE(processes_.start_detached({child_tool(), "--write", utf8(marker), "alive"}).ok);
    for (int i = 0; i < 200 && read_file(marker) != "alive"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(marker), "alive");

    const Result missing = processes_.start_detached({"C:\\no\\such\\tool.exe"});
    EXPECT_FALSE(missing.ok);
    EXPECT_THAT(missing.message, StartsWith("Could not start C:\\no\\such\\tool.exe: "));
}

// The shell and what it starts get the variables as they were given (what the
// shell makes of them in a script: tests/platform/win/removal_script_test.cpp); a
// variable given again in another letter case replaces the parent's for the child
// only, and the parent's others pass on unchanged. The shell starts in the folder.
TEST_F(Win32ProcessesTest, DetachedShellLinesGetTheirVariablesAndFolder) {
    TempFolder folder;
    const auto out = folder / L"env.txt";
    SetEnvironmentVariableW(L"Quarvel_Probe", L"parent");
    SetEnvironmentVariableW(L"QUARVEL_PARENT_ONLY", L"inherited");
    const std::string tricky = "50%PATH% & (copy) !x! ^ \xC3\xBC";
    const Result started = processes_.start_shell_line_detached(
        {in_quotes(child_tool()) + " --env-to env.txt QV_SAID QUARVEL_PROBE QUARVEL_PARENT_ONLY",
         {{"QV_SAID", tricky}, {"QUARVEL_PROBE", "child"}},
         folder.path()});
    ASSERT_EQ(started, (Result{true, ""}));
    for (int i = 0; i < 400 && read_file(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(out), tricky + "\nchild\ninherited\n");

    wchar_t value[32] = {};
    GetEnvironmentVariableW(L"QUARVEL_PROBE", value, 32);
    EXPECT_EQ(std::wstring(value), L"parent");
    EXPECT_EQ(GetEnvironmentVariableW(L"QV_SAID", value, 32), 0u) << "the variables are the child's alone";
    SetEnvironmentVariableW(L"Quarvel_Probe", nullptr);
    SetEnvironmentVariableW(L"QUARVEL_PARENT_ONLY", nullptr);
}

// A detached shell line runs a script from a folder the user's other programs can
// write: it must not carry this process's administrator rights into it. Under Wine
// the test program is an administrator, so the run beside it shows the difference.
TEST_F(Win32ProcessesTest, DetachedShellLinesRunWithoutThisProcesssAdministratorRights) {
    TempFolder folder;
    ASSERT_TRUE(run_cmd({child_tool(), "--rights-to", utf8(folder / L"own.txt")}).ok);
    if (read_file(folder / L"own.txt") != "administrator") GTEST_SKIP() << "this process has no administrator rights";

    ASSERT_EQ(processes_.start_shell_line_detached({"\"!QV_TOOL!\" --rights-to shell.txt",
                                                    {{"QV_TOOL", child_tool()}},
                                                    folder.path()}),
              (Result{true, ""}));
    for (int i = 0; i < 400 && read_file(folder / L"shell.txt").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(read_file(folder / L"shell.txt"), "standard");
}

}  // namespace
}  // namespace quarvel::platform
