/*
 * Checks what happens between process start and the choice of a mode: whether an unelevated copy
 * relaunches itself with administrator rights, which mode the arguments pick, and how the two
 * worker modes report. The decision and parsing tests pass in plain arguments and facts. The
 * relaunch tests install a simulated PC as the current system, call the launch function, then read
 * the elevated calls that PC recorded. The worker tests replace the real operation with a lambda,
 * so what is checked is the handling around it: arguments, result file and exit code.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/text.h"
#include "store/app_settings.h"

namespace quarvel::app {
namespace {

namespace fs = std::filesystem;
using platform::sim::SimPc;

// The member order matters: guard is initialised from pc, so pc must be declared first, and on
// destruction the guard is released before the PC it refers to. Rights are dropped in the
// constructor body, once the system is installed.
struct UnelevatedPc {
    std::shared_ptr<SimPc> pc = SimPc::create({.default_machine = false});
    platform::ScopedSystem guard{pc->system()};
    UnelevatedPc() { pc->set_elevated(false); }

    // The folder is created first because an ofstream does not create missing directories. Binary
    // mode writes the text exactly as given, which matters for the deliberately broken cases.
    void settings(const std::string& text) {
        fs::create_directories(store::config_dir());
        std::ofstream(store::config_dir() / "settings.json", std::ios::binary) << text;
    }
};

TEST(AutoElevation, DecisionFollowsTheSkipRulesInOrder) {
    // The one combination of facts that permits elevation; a row that uses it and expects false is
    // therefore refused because of its arguments alone.
    const ElevationFacts plain{.windows = true, .elevated = false, .auto_admin_off = false};
    struct Case {
        Args args;
        ElevationFacts facts;
        bool elevate;
    };
    // Position counts for some arguments: --update-url stops elevation as the first argument after
    // the program name, but not behind "x", while --no-elevate still works behind "x".
    const std::vector<Case> cases{
        {{"q"}, plain, true},
        {{"q"}, {.windows = false}, false},
        {{"q"}, {.windows = true, .elevated = true}, false},
        {{"q", "x", "--no-elevate"}, plain, false},
        {{"q", "--elevated"}, plain, false},
        {{"q", "--update-url=http://127.0.0.1:9"}, plain, false},
        {{"q", "x", "--update-url=http://127.0.0.1:9"}, plain, true},
        {{"q", "--nvapi-worker", "0x1"}, plain, false},
        {{"q", "tweaks", "apply", "tweak:disable_edge_background"}, plain, false},
        {{"q"}, {.windows = true, .elevated = false, .auto_admin_off = true}, false},
    };
    for (const auto& c : cases) {
        // A row holding just the program name has no args[1], so the size is tested before the
        // message is built.
        EXPECT_EQ(should_auto_elevate(c.args, c.facts), c.elevate) << (c.args.size() > 1 ? c.args[1] : "");
    }
}

TEST(AutoElevation, OnlyTheJsonValueFalseSwitchesItOff) {
    const std::vector<std::pair<std::string, bool>> cases{
        {R"({"auto_admin": false})", true}, {R"({"auto_admin": 0})", false},
        {R"({"auto_admin": "false"})", false}, {R"([{"auto_admin": false}])", false},
        {"{broken", false}, {R"({"last_page": "home"})", false},
    };
    // Each text gets its own machine, so settings and recorded calls from one row cannot affect
    // the next. A number 0, the text "false", an array around the object, broken JSON and a
    // missing key all leave elevation on.
    for (const auto& [text, off] : cases) {
        UnelevatedPc machine;
        machine.settings(text);
        EXPECT_EQ(auto_admin_switched_off(), off) << text;
        EXPECT_EQ(auto_elevate_on_launch({"q"}), !off) << text;
        EXPECT_EQ(machine.pc->elevated_calls().size(), off ? 0u : 1u) << text;
    }
}

TEST(AutoElevation, RelaunchPassesOnlyElevatedAndEndsTheFirstCopy) {
    UnelevatedPc machine;
    // True means an elevated copy was started and this one should end. The original arguments are
    // dropped; the new copy gets --elevated, which is itself a skip rule, so it does not relaunch
    // again.
    EXPECT_TRUE(auto_elevate_on_launch({"q", "x", "--update-url=http://127.0.0.1:9"}));
    const auto calls = machine.pc->elevated_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].parameters, "--elevated");
    EXPECT_EQ(calls[0].show, 1);
    EXPECT_FALSE(calls[0].wait);
    EXPECT_EQ(calls[0].file, platform::path_utf8(platform::own_executable()));
}

TEST(AutoElevation, DeclinedPromptGoesOnUnelevated) {
    UnelevatedPc machine;
    machine.pc->set_elevation_accepted(false);
    EXPECT_FALSE(auto_elevate_on_launch({"q"}));
    EXPECT_EQ(restart_as_admin(), (platform::Result{false, "Administrator access was declined."}));
}

TEST(RestartAsAdmin, AnswersForEachKindOfProcess) {
    auto pc = SimPc::create({.default_machine = false});
    {
        // The inner block releases this guard before the second one is installed below. The PC has
        // its rights until set_elevated(false), hence the first answer and the empty call list.
        platform::ScopedSystem guard(pc->system());
        EXPECT_EQ(restart_as_admin(), (platform::Result{false, "Quarvel is already running as administrator."}));
        EXPECT_TRUE(pc->elevated_calls().empty());
        pc->set_elevated(false);
        EXPECT_EQ(restart_as_admin(), (platform::Result{true, "Restarting with administrator rights..."}));
    }
    auto not_windows = pc->system();
    not_windows->windows = false;
    platform::ScopedSystem guard(not_windows);
    EXPECT_EQ(restart_as_admin(), (platform::Result{false, "Windows only."}));
    EXPECT_FALSE(is_running_elevated());
}

TEST(ProcessModes, DispatchNeedsTheWholeWorkerCall) {
    EXPECT_EQ(choose_mode({"q"}), Mode::Desktop);
    // One argument short: the worker call needs the program, flag, id, action, value and output
    // file, six in all. With five it falls back to the desktop.
    EXPECT_EQ(choose_mode({"q", "--nvapi-worker", "0x1", "apply", "1"}), Mode::Desktop);
    EXPECT_EQ(choose_mode({"q", "--nvapi-worker", "0x1", "apply", "1", "out.txt"}), Mode::NvapiWorker);
    EXPECT_EQ(choose_mode({"q", "--revert-all-worker"}), Mode::RevertAllWorker);
    // The worker flag is recognised directly after the program name, so --elevated in front of it
    // hides it. A leading --simulate= is passed over when looking for "tweaks", as the row two
    // below shows.
    EXPECT_EQ(choose_mode({"q", "--elevated", "--revert-all-worker"}), Mode::Desktop);
    EXPECT_EQ(choose_mode({"q", "tweaks", "list"}), Mode::Tweaks);
    EXPECT_EQ(choose_mode({"q", "--simulate=/tmp/pc", "tweaks"}), Mode::Tweaks);
    EXPECT_EQ(choose_mode({"q", "--tour", "out"}), Mode::Desktop);
}

TEST(NvapiWorker, ParsesHexIdsAndDecimalValuesThatFitThirtyTwoBits) {
    struct Case {
        std::string id, value;
        bool ok;
        std::uint32_t parsed_id;
        std::uint32_t parsed_value;
    };
    // Rows sit on both sides of the 32-bit limit: 4294967295 is 0xffffffff and fits, while
    // 4294967296 and 0x100000000 are one too large. Ids are hex with or without 0x; values are
    // decimal, so "0x10" is refused as a value.
    const std::vector<Case> cases{
        {"0x10d773d2", "1", true, 0x10d773d2, 1},    {"10D773D2", "4294967295", true, 0x10d773d2, 0xffffffff},
        {"0xffffffff", "0", true, 0xffffffff, 0},    {"0x100000000", "0", false, 0, 0},
        {"0x1", "-3", false, 0, 0},                  {"0x1", "4294967296", false, 0, 0},
        {"0xzz", "1", false, 0, 0},                  {"0x", "1", false, 0, 0},
        {"0x1", "1.5", false, 0, 0},                 {"0x1", "0x10", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto parse = parse_nvapi_worker_args({"q", "--nvapi-worker", c.id, "apply", c.value, "out"});
        EXPECT_EQ(parse.ok, c.ok) << c.id << " " << c.value;
        if (c.ok) {
            EXPECT_EQ(parse.request.setting_id, c.parsed_id);
            EXPECT_EQ(parse.request.value, c.parsed_value);
            // The call has no argument after the output file, so the optional match stays empty.
            EXPECT_EQ(parse.request.match, "");
        } else {
            EXPECT_FALSE(parse.error.empty());
        }
    }
}

// Reads raw bytes, whitespace included, so comparisons are exact. A file that cannot be opened
// reads as an empty string.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NvapiWorker, WritesTheResultOverTheFileAndAlwaysExitsZero) {
    auto pc = SimPc::create({.default_machine = false});
    const fs::path out = pc->dir() / "result.txt";
    // Longer than the result to come, so a write that failed to truncate would leave a visible
    // tail. The temporary stream closes at the end of the statement, before the worker runs.
    std::ofstream(out) << "old content that is longer";

    NvapiRequest seen;
    WorkerOperations operations;
    operations.nvapi = [&](const NvapiRequest& request) {
        seen = request;
        // The last two bytes are one UTF-8 character; the file must hold them unchanged.
        return std::string("OK|1|\xC3\xA9");
    };
    const std::string path = platform::path_utf8(out);
    EXPECT_EQ(run_nvapi_worker({"q", "--nvapi-worker", "0x20", "revert", "7", path, "Game.exe"}, operations), 0);
    EXPECT_EQ(read_file(out), "OK|1|\xC3\xA9");
    EXPECT_EQ(seen.setting_id, 0x20u);
    EXPECT_EQ(seen.action, "revert");
    EXPECT_EQ(seen.match, "Game.exe");

    // An id that does not parse is still reported through the file, not the exit code.
    EXPECT_EQ(run_nvapi_worker({"q", "--nvapi-worker", "nothex", "apply", "7", path}, operations), 0);
    EXPECT_TRUE(read_file(out).starts_with("ERR|")) << read_file(out);

    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // as void. The worker must catch the exception and write its text after "ERR|".
    operations.nvapi = [](const NvapiRequest&) -> std::string { throw std::runtime_error("driver went away"); };
    EXPECT_EQ(run_nvapi_worker({"q", "--nvapi-worker", "0x20", "apply", "7", path}, operations), 0);
    EXPECT_EQ(read_file(out), "ERR|driver went away");

    // With no folder to write in, the result is lost, yet the exit code stays zero and the worker
    // does not create the folder.
    const fs::path nowhere = pc->dir() / "missing-folder" / "result.txt";
    EXPECT_EQ(run_nvapi_worker({"q", "--nvapi-worker", "0x20", "apply", "7", platform::path_utf8(nowhere)},
                               operations),
              0);
    EXPECT_FALSE(fs::exists(nowhere));
}

TEST(RevertAllWorker, RunsTheRevertAndExitsZero) {
    int runs = 0;
    WorkerOperations operations;
    operations.revert_all = [&] { ++runs; };
    EXPECT_EQ(run_revert_all_worker(operations), 0);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace quarvel::app
