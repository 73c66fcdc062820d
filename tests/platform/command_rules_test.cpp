// How run_cmd judges what a program left behind, driven through a fake runner.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_parts.h"

namespace quarvel::platform {
namespace {

using fakes::FakeSystem;

CommandOutput ended(int exit_code, std::string out, std::string err) {
    CommandOutput output;
    output.started = true;
    output.exit_code = exit_code;
    output.out = std::move(out);
    output.err = std::move(err);
    return output;
}

struct JudgementCase {
    const char* name;
    CommandOutput output;
    Result expected;
};

void PrintTo(const JudgementCase& c, std::ostream* out) { *out << c.name; }

class RunCmdJudgement : public ::testing::TestWithParam<JudgementCase> {};

TEST_P(RunCmdJudgement, OkOnExitZeroWithStdoutOrElseStderrAsTheMessage) {
    FakeSystem system;
    system.processes->answer = GetParam().output;
    EXPECT_EQ(run_cmd({"tool", "/arg"}), GetParam().expected);
    EXPECT_THAT(system.processes->calls, ::testing::ElementsAre(Args{"tool", "/arg"}));
}

CommandOutput timed_out() {
    CommandOutput output = ended(0, "partial output", "");
    output.timed_out = true;
    output.error = "tool timed out after 6 s.";
    return output;
}

CommandOutput not_started() {
    CommandOutput output;
    output.error = "Could not start tool: not found.";
    return output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunCmdJudgement,
    ::testing::Values(
        JudgementCase{"stdout_wins_on_success", ended(0, "  done \r\n", "a warning"), {true, "done"}},
        JudgementCase{"stderr_when_stdout_empty", ended(1, "", "\n Access is denied.\n"), {false, "Access is denied."}},
        JudgementCase{"blank_stdout_counts_as_empty", ended(1, " \n\t ", "why"), {false, "why"}},
        JudgementCase{"failing_tool_keeps_its_stdout", ended(2, "partial", "why"), {false, "partial"}},
        JudgementCase{"success_without_output", ended(0, "", ""), {true, ""}},
        JudgementCase{"failure_without_output", ended(5, "", ""), {false, ""}},
        JudgementCase{"stderr_on_success_too", ended(0, "", "only here"), {true, "only here"}},
        JudgementCase{"time_out_fails_whatever_was_printed", timed_out(), {false, "tool timed out after 6 s."}},
        JudgementCase{"start_failure_gives_its_description", not_started(),
                      {false, "Could not start tool: not found."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunCmd, NoProgramIsAFailureWithoutStartingAnything) {
    FakeSystem system;
    const Result result = run_cmd({});
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    EXPECT_TRUE(system.processes->calls.empty());
}

TEST(RunPowershell, TheScriptTravelsAsOneArgumentAfterTheFixedSwitches) {
    FakeSystem system;
    system.processes->answer = ended(0, "{\"a\":1}", "");
    const std::string script = "Get-Item " + ps_quote("C:\\it's here") + " | ConvertTo-Json -Compress";
    EXPECT_EQ(run_powershell(script, 30), (Result{true, "{\"a\":1}"}));
    EXPECT_THAT(system.processes->calls,
                ::testing::ElementsAre(Args{"powershell", "-NoProfile", "-NoLogo", "-NonInteractive", "-Command", script}));
}

}  // namespace
}  // namespace quarvel::platform
