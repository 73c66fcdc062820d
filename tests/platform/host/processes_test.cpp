// The command rules against real POSIX processes, through the host System.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_test_support.h"
#include "platform/platform.h"

namespace quarvel::platform {
namespace {

using host_test::eventually;
using host_test::read_file;
using host_test::TempFolder;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class HostProcessesTest : public ::testing::Test {
protected:
    Processes& processes() { return *current().processes; }

    ScopedSystem guard_{make_native_system()};
    TempFolder temp_;
};

// ---------------------------------------------------------------- run_cmd's judgement

struct CommandCase {
    const char* name;
    Args args;
    Result expected;
};

void PrintTo(const CommandCase& command, std::ostream* out) { *out << command.name; }

class RunCmdOnRealPrograms : public HostProcessesTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(RunCmdOnRealPrograms, JudgesByExitCodeAndPrefersStandardOutput) {
    EXPECT_EQ(run_cmd(GetParam().args), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunCmdOnRealPrograms,
    ::testing::Values(
        CommandCase{"only_stderr_and_failing", {"sh", "-c", "echo oops >&2; exit 1"}, {false, "oops"}},
        CommandCase{"both_streams_and_succeeding", {"sh", "-c", "echo '  fine  '; echo noise >&2"}, {true, "fine"}},
        CommandCase{"failing_with_stdout", {"sh", "-c", "echo partial; echo why >&2; exit 2"}, {false, "partial"}},
        CommandCase{"crlf_output", {"printf", "one\\r\\ntwo\\rthree\\r\\n"}, {true, "one\ntwo\nthree"}},
        CommandCase{"killed_by_a_signal", {"sh", "-c", "kill -9 $$"}, {false, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostProcessesTest, ProgramThatCannotStartIsAFailureWithADescription) {
    const auto not_executable = temp_ / "plain.txt";
    host_test::write_file(not_executable, "echo never\n");
    for (const std::string& program : {std::string("quarvel-no-such-program"), not_executable.string()}) {
        SCOPED_TRACE(program);
        const CommandOutput output = processes().run({program}, 5);
        EXPECT_FALSE(output.started);
        EXPECT_THAT(output.error, HasSubstr(program));

        const Result result = run_cmd({program});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, output.error);
    }
}

TEST_F(HostProcessesTest, ArgumentsArriveUnchangedWithoutAShell) {
    const Args args{"printf", "[%s]\\n", "two words", "it's \"quoted\"", "", "$HOME * `id`", "back\\slash"};
    const CommandOutput output = processes().run(args, 5);
    EXPECT_EQ(output.exit_code, 0);
    EXPECT_EQ(output.out, "[two words]\n[it's \"quoted\"]\n[]\n[$HOME * `id`]\n[back\\slash]\n");
}

TEST_F(HostProcessesTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
    // Whichever stream fills first, a reader that waits on the other one would hang.
    const std::string megabyte_out = "head -c 1048576 /dev/zero | tr '\\0' o";
    const std::string megabyte_err = "head -c 1048576 /dev/zero | tr '\\0' e >&2";
    for (const std::string& script : {megabyte_err + "; " + megabyte_out, megabyte_out + "; " + megabyte_err}) {
        SCOPED_TRACE(script);
        const CommandOutput output = processes().run({"sh", "-c", script}, 60);
        ASSERT_TRUE(output.started);
        EXPECT_FALSE(output.timed_out);
        EXPECT_EQ(output.exit_code, 0);
        EXPECT_EQ(output.out, std::string(1 << 20, 'o'));
        EXPECT_EQ(output.err, std::string(1 << 20, 'e'));
    }
}

TEST_F(HostProcessesTest, ConcurrentRunsKeepTheirOwnOutput) {
    std::vector<std::thread> threads;
    std::atomic<int> mixed_up{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &mixed_up] {
            for (int i = 0; i < 5; ++i) {
                const std::string token = "token-" + std::to_string(t) + "-" + std::to_string(i);
                if (run_cmd({"sh", "-c", "printf %s \"$1\"; printf noise >&2", "sh", token}) != Result{true, token}) {
                    ++mixed_up;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mixed_up.load(), 0);
}

// ---------------------------------------------------------------- time limits

// A killed process is gone, or a zombie left for a reaper that is not this process.
bool ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'Z';
}

struct Stopped {
    bool timed_out = false;
    std::string message;
};

struct TimedRunner {
    const char* name;
    std::function<Stopped(const std::string& script, double timeout)> run;
};

void PrintTo(const TimedRunner& runner, std::ostream* out) { *out << runner.name; }

class EveryWaitedRunner : public HostProcessesTest, public ::testing::WithParamInterface<TimedRunner> {};

TEST_P(EveryWaitedRunner, KillsTheChildAndItsChildrenAtTheTimeLimit) {
    const auto pid_file = temp_ / "pids";
    // The grandchild would outlive the child by far if only the child were killed.
    const std::string script = "sleep 300 & echo $! > '" + pid_file.string() + "'; echo $$ >> '" +
                               pid_file.string() + "'; sleep 20";

    const Stopped stopped = GetParam().run(script, 0.5);

    EXPECT_TRUE(stopped.timed_out);
    EXPECT_THAT(stopped.message, HasSubstr("timed out after 0.5 s"));
    std::istringstream pids(read_file(pid_file));
    pid_t grandchild = 0;
    pid_t child = 0;
    ASSERT_TRUE(pids >> grandchild >> child);
    EXPECT_TRUE(eventually([&] { return ended(child); }));
    EXPECT_TRUE(eventually([&] { return ended(grandchild); }));
}

Stopped from_exit(const ProcessExit& exit) { return {exit.timed_out, exit.error}; }

INSTANTIATE_TEST_SUITE_P(
    Runners, EveryWaitedRunner,
    ::testing::Values(
        TimedRunner{"run_cmd",
                    [](const std::string& script, double timeout) {
                        const Result result = run_cmd({"sh", "-c", script}, timeout);
                        return Stopped{!result.ok, result.message};
                    }},
        TimedRunner{"run_streaming",
                    [](const std::string& script, double timeout) {
                        return from_exit(run_streaming({"sh", "-c", script}, [](std::string_view) {}, timeout));
                    }},
        TimedRunner{"run_wait",
                    [](const std::string& script, double timeout) {
                        return from_exit(run_wait({"sh", "-c", script}, timeout));
                    }},
        TimedRunner{"run_shell_line",
                    [](const std::string& script, double timeout) {
                        return from_exit(run_shell_line(script, timeout));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostProcessesTest, ChildThatEndsIsNotHeldBackByAGrandchildKeepingItsPipes) {
    // What the grandchild writes long after the child ended is not waited for.
    const CommandOutput output = processes().run({"sh", "-c", "echo done; (sleep 5; echo late) &"}, 60);
    EXPECT_FALSE(output.timed_out);
    EXPECT_EQ(output.exit_code, 0);
    EXPECT_EQ(output.out, "done\n");
}

// ---------------------------------------------------------------- the other runners

TEST_F(HostProcessesTest, RunStreamingMergesStderrAndHandsOverChunksAsTheyCome) {
    // The child waits for a flag that only the callback sets, so it ends only if
    // its first line was delivered while it was still running.
    const auto flag = temp_ / "flag";
    const std::string script = "echo ready; echo 'on stderr\r' >&2; while [ ! -e '" + flag.string() +
                               "' ]; do sleep 0.01; done; echo done";
    std::string seen;
    const ProcessExit exit = run_streaming(
        {"sh", "-c", script},
        [&](std::string_view chunk) {
            seen.append(chunk);
            if (seen.find("ready") != std::string::npos) host_test::write_file(flag, "");
        },
        20);
    EXPECT_TRUE(exit.started);
    EXPECT_FALSE(exit.timed_out);
    EXPECT_EQ(exit.exit_code, 0);
    EXPECT_EQ(seen, "ready\non stderr\r\ndone\n");
}

TEST_F(HostProcessesTest, RunStreamingEndsTheProgramOnceAStopIsRequested) {
    std::stop_source stop;
    std::string seen;
    const ProcessExit exit = run_streaming(
        {"sh", "-c", "echo begun; sleep 60; echo never"},
        [&](std::string_view chunk) {
            seen.append(chunk);
            if (seen.find("begun") != std::string::npos) stop.request_stop();
        },
        60, stop.get_token());
    EXPECT_TRUE(exit.started);
    EXPECT_TRUE(exit.timed_out);
    EXPECT_EQ(exit.error, "sh was stopped.");
    EXPECT_EQ(seen, "begun\n");
}

TEST_F(HostProcessesTest, RunWaitAndRunShellLineGiveTheExitCode) {
    const auto file = temp_ / "answer";
    const ProcessExit waited = run_wait({"sh", "-c", "exit 7"}, 10);
    EXPECT_TRUE(waited.started);
    EXPECT_EQ(waited.exit_code, 7);

    // A limit that is not a positive number is no limit at all.
    const ProcessExit unlimited = run_wait({"sh", "-c", "sleep 0.2; exit 3"}, 0);
    EXPECT_FALSE(unlimited.timed_out);
    EXPECT_EQ(unlimited.exit_code, 3);

    const ProcessExit line = run_shell_line("echo $((6 * 7)) > '" + file.string() + "' && exit 4", 10);
    EXPECT_TRUE(line.started);
    EXPECT_EQ(line.exit_code, 4);
    EXPECT_EQ(read_file(file), "42\n");

    const ProcessExit missing = run_wait({"quarvel-no-such-program"}, 10);
    EXPECT_FALSE(missing.started);
    EXPECT_THAT(missing.error, HasSubstr("quarvel-no-such-program"));
}

TEST_F(HostProcessesTest, CapturedShellLineGivesBothStreamsAndTheExitCode) {
    const CommandOutput output =
        run_shell_line_captured("echo \"$((6 * 7))\"; echo 'went wrong' >&2; exit 1602", 10);
    EXPECT_TRUE(output.started);
    EXPECT_FALSE(output.left_running);
    EXPECT_EQ(output.exit_code, 1602 % 256);
    EXPECT_EQ(output.out, "42\n");
    EXPECT_EQ(output.err, "went wrong\n");
}

TEST_F(HostProcessesTest, CapturedShellLineStillRunningAtItsLimitIsLeftRunningAndNoChildOfOurs) {
    const auto flag = temp_ / "flag";
    const auto marker = temp_ / "marker";
    const std::string line = "echo waiting; while [ ! -e '" + flag.string() + "' ]; do sleep 0.01; done; echo done > '" +
                             marker.string() + "'";
    const CommandOutput output = run_shell_line_captured(line, 0.3);
    EXPECT_TRUE(output.started);
    EXPECT_TRUE(output.left_running);
    EXPECT_FALSE(output.timed_out);
    EXPECT_EQ(output.out, "waiting\n");
    EXPECT_THAT(output.error, HasSubstr("still running after 0.3 s"));
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    host_test::write_file(flag, "");
    ASSERT_TRUE(eventually([&] { return read_file(marker) == "done\n"; }));
}

TEST_F(HostProcessesTest, StartDetachedLeavesNoChildBehind) {
    const auto pid_file = temp_ / "pid";
    const std::string script = "echo $$ > '" + pid_file.string() + ".part' && mv '" + pid_file.string() +
                               ".part' '" + pid_file.string() + "'";
    ASSERT_EQ(start_detached({"sh", "-c", script}), (Result{true, ""}));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(pid_file); }));

    const pid_t detached = std::stoi(read_file(pid_file));
    // Not this process's child: nothing here can (or needs to) reap it.
    errno = 0;
    EXPECT_EQ(::waitpid(detached, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    const Result missing = start_detached({"quarvel-no-such-program"});
    EXPECT_FALSE(missing.ok);
    EXPECT_THAT(missing.message, HasSubstr("quarvel-no-such-program"));
}

// ---------------------------------------------------------------- descriptors

std::set<int> inheritable_descriptors() {
    std::set<int> inheritable;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) inheritable.insert(fd);
    }
    return inheritable;
}

TEST_F(HostProcessesTest, NoPipeOfAConcurrentRunLeaksIntoAChild) {
    const std::set<int> inherited_before = inheritable_descriptors();
    std::atomic<bool> busy_running{false};
    std::thread busy([&] {
        run_streaming({"sh", "-c", "echo up; sleep 30"}, [&](std::string_view) { busy_running = true; }, 2);
    });
    ASSERT_TRUE(eventually([&] { return busy_running.load(); }));

    const CommandOutput listing = processes().run({"ls", "-l", "/proc/self/fd"}, 10);
    busy.join();

    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    std::istringstream lines(listing.out);
    std::vector<std::string> leaked;
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const auto number_start = line.rfind(' ', arrow - 1) + 1;
        const int fd = std::stoi(line.substr(number_start, arrow - number_start));
        const bool pipe = line.compare(arrow + 4, 5, "pipe:") == 0;
        if (fd > 2 && pipe && !inherited_before.count(fd)) leaked.push_back(line);
    }
    EXPECT_THAT(leaked, IsEmpty());
}

}  // namespace
}  // namespace quarvel::platform
