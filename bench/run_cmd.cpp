// What running a console tool costs: starting a program through run_cmd on this
// host, capturing large output from both streams, and the message rule applied
// to a large captured output.

#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "platform/text.h"

namespace {

using namespace quarvel::platform;

// Real time: the child's work is not on this thread's CPU clock.
void BM_RunCmdStartsAProgram(benchmark::State& state) {
    ScopedSystem guard(make_native_system());
    for (auto _ : state) benchmark::DoNotOptimize(run_cmd({"true"}));
}
BENCHMARK(BM_RunCmdStartsAProgram)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RunCmdCapturesBothStreams(benchmark::State& state) {
    ScopedSystem guard(make_native_system());
    const std::string bytes = std::to_string(state.range(0));
    const std::string script = "head -c " + bytes + " /dev/zero; head -c " + bytes + " /dev/zero >&2";
    for (auto _ : state) benchmark::DoNotOptimize(run_cmd({"sh", "-c", script}, 60));
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_RunCmdCapturesBothStreams)->Arg(1 << 10)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);

// A runner that hands back the same captured output at once, so only the rule is measured.
class CannedProcesses final : public Processes {
public:
    explicit CannedProcesses(CommandOutput output) : output_(std::move(output)) {}
    CommandOutput run(const Args&, double) override { return output_; }
    ProcessExit run_streaming(const Args&, const std::function<void(std::string_view)>&, double,
                              std::stop_token) override {
        return {};
    }
    ProcessExit run_wait(const Args&, double) override { return {}; }
    Result start_detached(const Args&) override { return {}; }
    Result start_shell_line_detached(const ShellLineStart&) override { return {}; }
    ProcessExit run_shell_line(const std::string&, double) override { return {}; }
    CommandOutput run_shell_line_captured(const std::string&, double) override { return {}; }

private:
    CommandOutput output_;
};

std::string tool_output(std::size_t bytes, std::string_view line_end) {
    std::string text = "\r\n  ";
    while (text.size() < bytes) text.append("Interface  State  Address  Metric").append(line_end);
    return text.append("  \r\n");
}

void BM_MessageRuleOnLargeOutput(benchmark::State& state) {
    CommandOutput output;
    output.started = true;
    output.exit_code = 0;
    output.out = tool_output(static_cast<std::size_t>(state.range(0)), "\n");
    output.err = "a warning";
    auto system = std::make_shared<System>();
    system->windows = true;
    system->processes = std::make_shared<CannedProcesses>(std::move(output));
    ScopedSystem guard(system);
    for (auto _ : state) benchmark::DoNotOptimize(run_cmd({"netsh", "interface", "show", "interface"}));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MessageRuleOnLargeOutput)->Arg(1 << 10)->Arg(1 << 20);

void BM_NormalizeLineEnds(benchmark::State& state) {
    const std::string text = tool_output(static_cast<std::size_t>(state.range(0)), "\r\n");
    for (auto _ : state) benchmark::DoNotOptimize(normalize_line_ends(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NormalizeLineEnds)->Arg(1 << 20);

}  // namespace
