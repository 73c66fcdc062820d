#include "platform/sim/sim_pc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "platform/native.h"
#include "platform/platform.h"
#include "platform/process_environment.h"
#include "platform/text.h"

namespace quarvel::platform::sim {
namespace {

struct Machine {
    std::shared_ptr<SimPc> pc = SimPc::create({.default_machine = false});
    ScopedSystem guard{pc->system()};
};

TEST(SimRegistry, ValuesKeepTheirTypeThroughTheSeam) {
    Machine m;
    const std::string key = R"(Software\Quarvel Test)";
    ASSERT_TRUE(reg_write(Hive::HKCU, key, "Number", std::uint64_t{1}).ok);
    ASSERT_TRUE(reg_write(Hive::HKCU, key, "Text", std::string("1"), "SZ").ok);
    m.pc->set_value(Hive::HKCU, key, "List", RegType::MultiSz, std::vector<std::string>{"a", "b"});
    m.pc->set_value(Hive::HKCU, key, "Blob", RegType::Binary, Bytes{0, 255});

    EXPECT_TRUE(reg_equals(reg_read(Hive::HKCU, key, "Number"), 1));
    EXPECT_FALSE(reg_equals(reg_read(Hive::HKCU, key, "Number"), std::string("1")));
    EXPECT_TRUE(reg_equals(reg_read(Hive::HKCU, key, "Text"), std::string("1")));
    EXPECT_FALSE(reg_equals(reg_read(Hive::HKCU, key, "Text"), 1));
    EXPECT_EQ(reg_read(Hive::HKCU, R"(SOFTWARE\quarvel test)", "list"),
              RegValue(std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reg_read(Hive::HKCU, key, "Blob"), RegValue(Bytes{0, 255}));
    EXPECT_FALSE(reg_read(Hive::HKCU, key, "Missing"));
    EXPECT_FALSE(reg_key_exists(Hive::HKCU, key + R"(\Deeper)"));
}

TEST(SimRegistry, EnumeratesSubKeysByNameAndValuesInCreationOrder) {
    Machine m;
    for (const char* name : {"zeta", "Alpha", "beta"}) ASSERT_TRUE(reg_create_key(Hive::HKCU, std::string("K\\") + name).ok);
    EXPECT_EQ(reg_sub_keys(Hive::HKCU, "K"), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    for (const char* name : {"z", "a"}) ASSERT_TRUE(reg_write(Hive::HKCU, "K", name, std::uint64_t{0}).ok);
    const auto values = reg_values(Hive::HKCU, "K");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "z");
    EXPECT_EQ(values[1].type, RegType::Dword);
    ASSERT_TRUE(reg_delete_key(Hive::HKCU, "K").ok);
    EXPECT_TRUE(reg_sub_keys(Hive::HKCU, "K").empty());
}

TEST(SimRegistry, RefusalsGiveTheStandardMessage) {
    Machine m;
    EXPECT_EQ(reg_delete(Hive::HKCU, R"(Software\Nowhere)", "Value"), (Result{true, ""}));
    m.pc->set_elevated(false);
    EXPECT_EQ(reg_write(Hive::HKLM, R"(SOFTWARE\X)", "V", std::uint64_t{1}), (Result{false, NEEDS_ADMIN}));
    EXPECT_TRUE(reg_write(Hive::HKCU, R"(Software\X)", "V", std::uint64_t{1}).ok);
    m.pc->refuse_access(Hive::HKCU, R"(Software\X)");
    EXPECT_FALSE(reg_read(Hive::HKCU, R"(Software\X)", "V"));
    EXPECT_EQ(reg_delete(Hive::HKCU, R"(software\x\y)", "V"), (Result{false, NEEDS_ADMIN}));
}

TEST(SimRegistry, WritingIntoAnExistingKeyNeverCreatesOneAndRefusalsComeFirst) {
    Machine m;
    const std::string key = R"(SOFTWARE\Quarvel Test)";
    EXPECT_EQ(reg_probe_key(Hive::HKLM, key).status, RegStatus::NotFound);
    EXPECT_EQ(reg_write_existing(Hive::HKLM, key, "V", std::uint64_t{1}, RegType::Dword).status, RegStatus::NotFound);
    EXPECT_FALSE(m.pc->key_exists(Hive::HKLM, key));
    m.pc->set_elevated(false);
    EXPECT_EQ(reg_write_existing(Hive::HKLM, key, "V", std::uint64_t{1}, RegType::Dword).status,
              RegStatus::AccessDenied);
    m.pc->set_elevated(true);
    ASSERT_TRUE(reg_create_key(Hive::HKLM, key).ok);
    EXPECT_TRUE(reg_write_existing(Hive::HKLM, key, "V", std::uint64_t{1}, RegType::Dword).ok());
    EXPECT_TRUE(reg_delete_value(Hive::HKLM, key, "V").ok());
    EXPECT_TRUE(reg_delete_value(Hive::HKLM, key, "V").ok()) << "a value already gone";
    m.pc->refuse_access(Hive::HKLM, key);
    EXPECT_EQ(reg_probe_key(Hive::HKLM, key).status, RegStatus::AccessDenied);
    EXPECT_EQ(reg_delete_value(Hive::HKLM, key, "V").status, RegStatus::AccessDenied);
}

TEST(SimCommands, ExactAnswersWinOverHandlersAndEveryCallIsLogged) {
    Machine m;
    m.pc->handle("sc", [](const Args& args) -> std::optional<CommandAnswer> {
        if (args.size() > 1 && args[1] == "qc") return CommandAnswer{0, "from handler", ""};
        return std::nullopt;
    });
    m.pc->answer({"sc", "qc", "DiagTrack"}, {1, "", "  access denied \r\n"});
    EXPECT_EQ(run_cmd({"sc", "qc", "DiagTrack"}), (Result{false, "access denied"}));
    EXPECT_EQ(run_cmd({R"(C:\Windows\System32\SC.EXE)", "qc", "Other"}), (Result{true, "from handler"}));
    EXPECT_FALSE(run_cmd({"sc", "stop", "Other"}).ok);  // declined by the handler: not a known command
    EXPECT_EQ(m.pc->command_log().size(), 3u);
}

// What a test of a hand-off looks at: whether the installer was still held when
// the prompt came, and what a detached shell line was given.
TEST(SimCommands, ThePromptAndDetachedShellLinesAreRecordedWithWhatTheyWereGiven) {
    Machine m;
    const auto installer = m.pc->folder(KnownFolder::Temp) / "Quarvel-Setup-build-7.exe";
    std::filesystem::create_directories(installer.parent_path());
    std::ofstream(installer) << "MZ";
    {
        const HeldFile held = hold_file(installer);
        ASSERT_TRUE(held) << held.error;
        EXPECT_TRUE(m.pc->held(installer));
        start_elevated(path_utf8(installer), "/SILENT", 1);
    }
    EXPECT_FALSE(m.pc->held(installer)) << "released with its hold";
    start_elevated(path_utf8(installer), "/SILENT", 1);
    ASSERT_EQ(m.pc->elevated_calls().size(), 2u);
    EXPECT_TRUE(m.pc->elevated_calls()[0].file_held);
    EXPECT_FALSE(m.pc->elevated_calls()[1].file_held);

    EXPECT_TRUE(start_shell_line_detached({"\"!QV_SCRIPT!\"", {{"QV_SCRIPT", "C:\\a b\\x.bat"}}, "C:\\a b"}).ok);
    ASSERT_EQ(m.pc->shell_line_starts().size(), 1u);
    EXPECT_EQ(m.pc->shell_line_starts()[0].environment, (ChildEnvironment{{"QV_SCRIPT", "C:\\a b\\x.bat"}}));
    EXPECT_EQ(m.pc->shell_line_starts()[0].folder, "C:\\a b");
    EXPECT_EQ(m.pc->command_log().back(), (Args{"cmd", "/d", "/v:on", "/s", "/c", "\"!QV_SCRIPT!\""}));
}

TEST(SimCommands, AHangingToolRunsIntoItsTimeLimit) {
    Machine m;
    m.pc->answer({"powershell", "-Command", "x"}, {.hang = true});
    const Result result = run_cmd({"powershell", "-Command", "x"}, 2.5);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("timed out"), std::string::npos);
}

// A streamed tool prints its pieces in turn, then the rest of its output; a run
// that collects the output gets it all in the same order.
TEST(SimCommands, AStreamedToolHandsItsPiecesOverInTurn) {
    Machine m;
    using std::chrono::milliseconds;
    m.pc->answer({"sfc", "/scannow"},
                 {.exit_code = 0,
                  .out = "done.",
                  .err = " (err)",
                  .pieces = {{milliseconds(0), "Beginning. "}, {milliseconds(5), "50% "}, {milliseconds(5), "100% "}}});
    std::vector<std::string> seen;
    const ProcessExit streamed =
        run_streaming({"sfc", "/scannow"}, [&](std::string_view chunk) { seen.emplace_back(chunk); }, 10);
    EXPECT_TRUE(streamed.started);
    EXPECT_FALSE(streamed.timed_out);
    EXPECT_EQ(seen, (std::vector<std::string>{"Beginning. ", "50% ", "100% ", "done.", " (err)"}));

    const CommandOutput collected = current().processes->run({"sfc", "/scannow"}, 10);
    EXPECT_EQ(collected.out, "Beginning. 50% 100% done.");
    EXPECT_EQ(collected.err, " (err)");
}

// Whatever takes longer than the caller allows is cut off at the limit: what was
// printed before it stays, nothing after it comes.
TEST(SimCommands, ATimeLimitCutsATakingToolShort) {
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    struct Case {
        const char* name;
        CommandAnswer answer;
        milliseconds machine_tool_delay;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"its own delay", {.out = "never", .delay = minutes(1)}, milliseconds(0), {}},
        {"a late piece", {.out = "never", .pieces = {{milliseconds(0), "begun"}, {minutes(1), "late"}}},
         milliseconds(0), {"begun"}},
        {"a hang after its pieces", {.hang = true, .pieces = {{milliseconds(0), "begun"}}}, milliseconds(0), {"begun"}},
        {"the delay of every tool", {.out = "never"}, minutes(1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pc = SimPc::create({.default_machine = false, .real_clock = true, .tool_delay = c.machine_tool_delay});
        ScopedSystem guard(pc->system());
        pc->answer({"sfc", "/scannow"}, c.answer);
        std::vector<std::string> seen;
        const ProcessExit exit =
            run_streaming({"sfc", "/scannow"}, [&](std::string_view chunk) { seen.emplace_back(chunk); }, 0.1);
        EXPECT_TRUE(exit.timed_out);
        EXPECT_NE(exit.error.find("timed out after 0.1 s"), std::string::npos) << exit.error;
        EXPECT_EQ(seen, c.printed);
        EXPECT_TRUE(run_wait({"sfc", "/scannow"}, 0.1).timed_out);
    }
}

TEST(SimCommands, EveryToolTakesAboutTheMachinesToolDelayTheSameOnEveryMachine) {
    using std::chrono::milliseconds;
    const auto paced = SimPc::create({.default_machine = false, .tool_delay = milliseconds(1500)});
    const auto again = SimPc::create({.default_machine = false, .tool_delay = milliseconds(1500)});
    std::set<milliseconds::rep> distinct;
    for (const char* program : {"powershell", "sc", "powercfg", "netsh", "bcdedit", "sfc", "ipconfig"}) {
        SCOPED_TRACE(program);
        const milliseconds delay = paced->tool_delay(program);
        EXPECT_GE(delay, milliseconds(1200));
        EXPECT_LE(delay, milliseconds(1800));
        EXPECT_EQ(delay, again->tool_delay(std::string(R"(C:\Windows\System32\)") + program + ".exe"));
        distinct.insert(delay.count());
    }
    EXPECT_GT(distinct.size(), 1u) << "the tools should not all take the same time";
    EXPECT_EQ(SimPc::create({.default_machine = false})->tool_delay("powershell"), milliseconds(0));
}

TEST(SimPcState, TheToolDelayOfSimulateModeIsAWholeNumberOfMilliseconds) {
    const std::pair<const char*, long long> cases[] = {{"1500", 1500}, {"0", 0},    {"", 0},
                                                       {"-5", 0},      {"2s", 0},   {"fast", 0}};
    for (const auto& [text, ms] : cases) {
        SCOPED_TRACE(text);
        set_environment_variable("QUARVEL_SIM_TOOL_DELAY_MS", text);
        EXPECT_EQ(tool_delay_from_environment(), std::chrono::milliseconds(ms));
    }
    set_environment_variable("QUARVEL_SIM_TOOL_DELAY_MS", "");
}

TEST(SimPcState, APersistentMachineIsTheSameInTheNextProcess) {
    const auto scratch = SimPc::create({.default_machine = false});
    const auto dir = scratch->dir() / "persisted";
    {
        auto pc = SimPc::create({.dir = dir, .persistent = true, .default_machine = true});
        ScopedSystem guard(pc->system());
        ASSERT_TRUE(reg_write(Hive::HKCU, R"(Software\Game)", "Level", std::uint64_t{7}).ok);
        pc->state()["services"] = {{"DiagTrack", "disabled"}};
        pc->changed();
    }
    {
        auto pc = SimPc::create({.dir = dir, .persistent = true, .default_machine = true});
        ScopedSystem guard(pc->system());
        EXPECT_TRUE(reg_equals(reg_read(Hive::HKCU, R"(Software\Game)", "Level"), 7));
        EXPECT_EQ(pc->state()["services"]["DiagTrack"], "disabled");
        EXPECT_EQ(home_dir(), dir);
    }
    std::filesystem::remove_all(dir);
}

// The program starts without waiting for its machine to reach the disk; what it
// changes meanwhile is saved as well, and a machine that did not change is not
// written again.
TEST(SimPcState, AMachineSavedFirstInTheBackgroundKeepsWhatChangedMeanwhileAndIsNotRewrittenUnchanged) {
    const auto scratch = SimPc::create({.default_machine = false});
    const auto dir = scratch->dir() / "background";
    const StartOptions options{.dir = dir, .persistent = true, .default_machine = true,
                               .first_save_in_background = true};
    {
        auto pc = SimPc::create(options);
        pc->set_value(Hive::HKCU, R"(Software\Game)", "Level", RegType::Dword, std::uint64_t{7});
    }
    const auto written = std::filesystem::last_write_time(dir / "simulated-pc.json");
    {
        auto pc = SimPc::create(options);
        EXPECT_TRUE(pc->value(Hive::HKCU, R"(Software\Game)", "Level"));
        EXPECT_TRUE(pc->value(Hive::HKLM, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)", "ProductName"));
        pc->set_value(Hive::HKCU, R"(Software\Game)", "Level", RegType::Dword, std::uint64_t{7});
    }
    EXPECT_EQ(std::filesystem::last_write_time(dir / "simulated-pc.json"), written);
    std::filesystem::remove_all(dir);
}

// A saved machine that is not JSON, or holds a member of the wrong kind, gives
// the default machine again: simulate mode still starts.
TEST(SimPcState, AMachineThatCannotBeReadBackStartsAfresh) {
    const auto scratch = SimPc::create({.default_machine = false});
    const std::string product_key = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)";
    for (const char* saved : {"{\"regis", R"({"elevated": "yes"})",
                              R"({"registry": {"HKCU": {"values": [{"name": "Half", "type": "DWORD", "data": 1},
                                                                {"name": "N", "type": "DWORD", "data": "x"}]}}})",
                              R"({"registry": {"HKLM": {"values": [{"name": "B", "type": "BINARY", "data": "zz"}]}}})"}) {
        const auto dir = scratch->dir() / "saved";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "simulated-pc.json", std::ios::binary) << saved;
        std::shared_ptr<SimPc> pc;
        ASSERT_NO_THROW(pc = SimPc::create({.dir = dir, .persistent = true, .default_machine = true})) << saved;
        EXPECT_TRUE(pc->elevated()) << saved;
        EXPECT_TRUE(pc->value(Hive::HKLM, product_key, "ProductName")) << saved;
        EXPECT_FALSE(pc->value(Hive::HKCU, "", "Half")) << "nothing of a half-read machine stays";
    }
}

// The app and the worker it starts keep one machine in one folder, and each
// saves the whole machine on every change: whoever reads the file meanwhile must
// find a complete machine, never one writer's text mixed into the other's.
TEST(SimPcState, TwoProcessesSavingOneMachineNeverLeaveAHalfWrittenFile) {
    const auto scratch = SimPc::create({.default_machine = false});
    const auto dir = scratch->dir() / "shared";
    const auto open = [&] { return SimPc::create({.dir = dir, .persistent = true, .default_machine = false}); };
    const std::shared_ptr<SimPc> app = open();
    // A file as large as the default machine's, held in one value: a torn write
    // shows as readily, while each save's merge of the other's change stays cheap.
    app->set_value(Hive::HKCU, R"(Software\Bulk)", "Filler", RegType::Sz, std::string(64 * 1024, 'x'));
    const std::shared_ptr<SimPc> worker = open();

    std::atomic<bool> writing{true};
    std::atomic<int> torn_reads{0};
    // The reader takes the bytes and lets go of the file before it parses them: on
    // Windows an open file refuses the writers' rename, and a reader that held it
    // through a whole parse would keep them waiting most of the time.
    std::thread reader([&] {
        while (writing) {
            std::string text;
            {
                std::ifstream in(dir / "simulated-pc.json", std::ios::binary);
                if (!in) continue;
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            if (!nlohmann::ordered_json::parse(text, nullptr, false).is_object()) ++torn_reads;
        }
    });
    const auto keep_changing = [](SimPc& pc, const char* name) {
        for (std::uint64_t i = 1; i <= 150; ++i) pc.set_value(Hive::HKCU, R"(Software\Counts)", name, RegType::Dword, i);
    };
    std::thread app_changes(keep_changing, std::ref(*app), "App");
    std::thread worker_changes(keep_changing, std::ref(*worker), "Worker");
    app_changes.join();
    worker_changes.join();
    writing = false;
    reader.join();

    EXPECT_EQ(torn_reads, 0);
    const auto reopened = open();
    EXPECT_TRUE(reopened->value(Hive::HKCU, R"(Software\Counts)", "App") ||
                reopened->value(Hive::HKCU, R"(Software\Counts)", "Worker"));
}

// One machine in a folder of its own that several SimPc instances, and the child
// processes they start, open as their shared machine.
struct SharedMachine {
    std::shared_ptr<SimPc> scratch = SimPc::create({.default_machine = false});
    std::filesystem::path dir = scratch->dir() / "shared";

    std::shared_ptr<SimPc> open(std::filesystem::path real_executable = {}) const {
        return SimPc::create(
            {.dir = dir, .persistent = true, .default_machine = false, .real_executable = std::move(real_executable)});
    }
};

TEST(SimPcState, MachinesSharingOneFolderKeepEachOthersChanges) {
    const SharedMachine shared;
    const auto app = shared.open();
    app->set_value(Hive::HKCU, R"(Software\Old)", "Stale", RegType::Dword, std::uint64_t{1});
    app->set_value(Hive::HKCU, R"(Software\Shared)", "Both", RegType::Dword, std::uint64_t{1});
    const auto worker = shared.open();

    // Each changes what the other does not know of, the registry and the tools' state.
    worker->remove_key(Hive::HKCU, R"(Software\Old)");
    worker->set_value(Hive::HKCU, R"(Software\Shared)", "FromWorker", RegType::Sz, std::string("w"));
    app->set_value(Hive::HKCU, R"(Software\Shared)", "FromApp", RegType::Sz, std::string("a"));
    worker->set_value(Hive::HKCU, R"(Software\Shared)", "Both", RegType::Dword, std::uint64_t{2});
    const auto set_state = [](SimPc& pc, const char* service, const char* start) {
        std::lock_guard guard(pc.lock());
        pc.state()["services"][service] = start;
        pc.changed();
    };
    set_state(*app, "FromApp", "disabled");
    set_state(*worker, "FromWorker", "auto");
    app->set_value(Hive::HKCU, R"(Software\Shared)", "Last", RegType::Sz, std::string("a"));

    const auto reopened = shared.open();
    for (const auto* pc : {&app, &worker, &reopened}) {
        SCOPED_TRACE(pc == &app ? "the app" : pc == &worker ? "the worker" : "the machine reopened");
        EXPECT_FALSE((*pc)->key_exists(Hive::HKCU, R"(Software\Old)"));
        EXPECT_EQ((*pc)->value(Hive::HKCU, R"(Software\Shared)", "FromWorker")->value, RegValue(std::string("w")));
        EXPECT_EQ((*pc)->value(Hive::HKCU, R"(Software\Shared)", "FromApp")->value, RegValue(std::string("a")));
        EXPECT_EQ((*pc)->value(Hive::HKCU, R"(Software\Shared)", "Both")->value, RegValue(std::uint64_t{2}));
        std::lock_guard guard((*pc)->lock());
        EXPECT_EQ((*pc)->state()["services"], nlohmann::ordered_json({{"FromApp", "disabled"}, {"FromWorker", "auto"}}));
    }
}

// The program that stands in for the real one in the tests below, built beside them.
std::filesystem::path machine_tool() {
    return make_native_files()->own_executable().parent_path() / SIM_MACHINE_TOOL;
}

// A machine whose own executable runs machine_tool for real, which finds the
// machine through QUARVEL_SIMULATE, as the program's worker modes do.
struct MachineWithOwnProgram {
    MachineWithOwnProgram() { set_environment_variable("QUARVEL_SIMULATE", path_utf8(shared.dir)); }
    ~MachineWithOwnProgram() { set_environment_variable("QUARVEL_SIMULATE", ""); }

    // Read through the seam, as the app would.
    static std::optional<RegValue> written(const std::string& name) {
        return reg_read(Hive::HKCU, R"(Software\Quarvel Child)", name);
    }

    SharedMachine shared;
    std::shared_ptr<SimPc> pc = shared.open(machine_tool());
    ScopedSystem guard{pc->system()};
    std::string own = path_utf8(own_executable());
};

TEST(SimOwnProgram, AStartOfTheOwnExecutableRunsTheRealProgramOnTheSameMachine) {
    MachineWithOwnProgram m;
    const int child_exit_code = 7;
    using Start = std::function<std::optional<int>(const std::string& own, const std::string& name)>;
    const std::pair<const char*, Start> cases[] = {
        {"run", [](const std::string& own, const std::string& name) {
             return std::optional<int>(current().processes->run({own, "set", name, "1"}, 60).exit_code);
         }},
        {"run_wait", [](const std::string& own, const std::string& name) {
             return std::optional<int>(run_wait({own, "set", name, "1"}, 60).exit_code);
         }},
        {"run_streaming", [](const std::string& own, const std::string& name) {
             return std::optional<int>(run_streaming({own, "set", name, "1"}, [](std::string_view) {}, 60).exit_code);
         }},
        {"start_elevated", [](const std::string& own, const std::string& name) {
             return start_elevated(own, "set " + name + " 1", 0, 60).exit_code;
         }},
    };
    for (const auto& [name, start] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(start(m.own, name), child_exit_code);
        EXPECT_EQ(m.written(name), RegValue(std::string("1"))) << "the app sees what the child wrote";
    }

    // The app's next save keeps what the children wrote.
    ASSERT_TRUE(reg_write(Hive::HKCU, R"(Software\App)", "Mine", std::uint64_t{1}).ok);
    const auto reopened = m.shared.open();
    EXPECT_TRUE(reopened->value(Hive::HKCU, R"(Software\Quarvel Child)", "run_wait"));
    EXPECT_TRUE(reopened->value(Hive::HKCU, R"(Software\App)", "Mine"));
}

TEST(SimOwnProgram, TheElevatedStartPassesItsParametersAsTheProgramsRuntimeSplitsThem) {
    MachineWithOwnProgram m;
    const struct {
        const char* parameters;
        const char* name;
        const char* value;
    } cases[] = {
        {"set plain 1", "plain", "1"},
        {R"(set "two words"   "a \"quoted\" value")", "two words", R"(a "quoted" value)"},
        {R"(set back\slash "ends\\")", R"(back\slash)", R"(ends\)"},
        {R"(set empty "")", "empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        EXPECT_TRUE(start_elevated(m.own, c.parameters, 0, 60).started);
        EXPECT_EQ(m.written(c.name), RegValue(std::string(c.value)));
    }
    m.pc->set_elevation_accepted(false);
    EXPECT_FALSE(start_elevated(m.own, "set refused 1", 0, 60).started);
    EXPECT_FALSE(m.written("refused"));
}

// On a machine whose programs start without administrator rights, only a start
// through the UAC prompt runs elevated, and the app stays as it was.
TEST(SimOwnProgram, OnlyAStartThroughThePromptRunsElevated) {
    MachineWithOwnProgram m;
    m.pc->set_elevated(false);
    EXPECT_EQ(run_wait({m.own, "set", "plain", "1"}, 60).exit_code, 7);
    EXPECT_EQ(start_elevated(m.own, "set prompted 1", 0, 60).exit_code, 7);
    EXPECT_EQ(m.written("plain elevated"), RegValue(std::string("no")));
    EXPECT_EQ(m.written("prompted elevated"), RegValue(std::string("yes")));
    EXPECT_FALSE(current().elevation->is_elevated());
    EXPECT_FALSE(m.shared.open()->elevated());
}

TEST(SimOwnProgram, ADetachedStartChangesTheMachineOnceTheProgramHasRun) {
    MachineWithOwnProgram m;
    ASSERT_TRUE(start_detached({m.own, "set", "detached", "1"}).ok);
    ASSERT_TRUE(start_elevated(m.own, "set elevated 1", 1, 0).started);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while ((!m.written("detached") || !m.written("elevated")) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(m.written("detached"), RegValue(std::string("1")));
    EXPECT_EQ(m.written("elevated"), RegValue(std::string("1")));
}

TEST(SimPcState, SimulateModeIsChosenByOptionOrEnvironment) {
    EXPECT_EQ(simulation_dir({"q", "--simulate=/tmp/pc"}), std::filesystem::path("/tmp/pc"));
    EXPECT_TRUE(simulation_dir({"q", "--simulate"}).has_value());
}

}  // namespace
}  // namespace quarvel::platform::sim
