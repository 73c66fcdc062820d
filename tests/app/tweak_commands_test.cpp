// The command line's tweak mode, run in this process on the simulated PC.

#include "app/tweak_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/product.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/sim/sim_restore.h"
#include "platform/text.h"
#include "store/app_settings.h"

namespace quarvel::app {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::sim::SimPc;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(TweaksCommandLine, ParsesEachVerbAndRefusesWhatItDoesNotKnow) {
    // The defaults let a refused row give just its arguments and false; the other fields are not
    // compared for it.
    struct Case {
        Args args;
        bool ok;
        TweakVerb verb = TweakVerb::list;
        std::vector<std::string> operands = {};
        bool what_if = false;
        bool no_restore_point = false;
    };
    // Options may stand among the operands: --elevated is dropped instead of being taken for a
    // key, and --simulate= may come before "tweaks". Operand counts depend on the verb: list takes
    // none, apply needs at least one, import and export take exactly one. --no-restore-point is
    // accepted with import but refused with apply.
    const std::vector<Case> cases{
        {{"q", "tweaks", "list"}, true, TweakVerb::list},
        {{"q", "--simulate=/tmp/pc", "tweaks", "apply", "tweak:a", "net:b", "--what-if"}, true, TweakVerb::apply,
         {"tweak:a", "net:b"}, true},
        {{"q", "tweaks", "revert", "--elevated", "tweak:a"}, true, TweakVerb::revert, {"tweak:a"}},
        {{"q", "tweaks", "export", "p.json"}, true, TweakVerb::export_profile, {"p.json"}},
        {{"q", "tweaks", "import", "p.json", "--no-restore-point"}, true, TweakVerb::import_profile, {"p.json"},
         false, true},
        {{"q", "tweaks"}, false},
        {{"q", "tweaks", "frobnicate"}, false},
        {{"q", "tweaks", "apply"}, false},
        {{"q", "tweaks", "list", "extra"}, false},
        {{"q", "tweaks", "import"}, false},
        {{"q", "tweaks", "export", "a.json", "b.json"}, false},
        {{"q", "tweaks", "apply", "tweak:a", "--force"}, false},
        {{"q", "tweaks", "apply", "tweak:a", "--no-restore-point"}, false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        const TweakCommandParse parse = parse_tweaks_command(c.args);
        ASSERT_EQ(parse.ok, c.ok) << parse.error;
        // A refused line must explain itself; its command is not inspected, since the parse gives
        // it no meaning.
        if (!c.ok) {
            EXPECT_FALSE(parse.error.empty());
            continue;
        }
        EXPECT_EQ(parse.command.verb, c.verb);
        EXPECT_EQ(parse.command.operands, c.operands);
        EXPECT_EQ(parse.command.what_if, c.what_if);
        EXPECT_EQ(parse.command.no_restore_point, c.no_restore_point);
    }
}

// Runs whole command lines against a simulated PC with its default machine. GoogleTest builds a
// new fixture for each test, so records and registry values last across several run() calls within
// one test but not into the next. The guard is declared after pc because it is initialised from
// it.
class TweaksOnTheMachine : public ::testing::Test {
protected:
    std::shared_ptr<SimPc> pc = SimPc::create();
    platform::ScopedSystem guard{pc->system()};
    std::ostringstream out;
    std::ostringstream err;

    // Both streams are emptied first, so out and err hold the text of the latest run alone; a test
    // that needs earlier output must copy it. The program name and "tweaks" are put in front, so
    // callers pass just the verb and what follows.
    int run(Args words) {
        out.str({});
        err.str({});
        words.insert(words.begin(), {"quarvel", "tweaks"});
        return run_tweaks_command(words, {out, err});
    }

    // Asks the program's own record, not the registry. The two can disagree, which is why tests
    // check this and cortana() separately.
    bool recorded(const std::string& key) { return store::is_marked_applied(key); }
    // The value and its type, as text: "absent" when it is not there.
    std::string cortana() {
        const auto entry = pc->value(Hive::HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Search)", "CortanaConsent");
        if (!entry) return "absent";
        // get_if gives null when the value holds another alternative, so the pointer is tested
        // before it is read. A right number stored under a wrong registry type also counts as
        // wrong.
        const auto* number = std::get_if<std::uint64_t>(&entry->value);
        if (entry->type != platform::RegType::Dword || !number) return "not a DWORD";
        return "DWORD:" + std::to_string(*number);
    }
    // Writes to the same p.json each time and replaces its content, so a path kept from an earlier
    // call names the newest text.
    fs::path profile(const std::string& text) {
        const fs::path file = pc->dir() / "p.json";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

TEST_F(TweaksOnTheMachine, ApplyAndRevertGoThroughTheRecordAndSayWhatTheyDid) {
    ASSERT_EQ(run({"apply", "tweak:disable_cortana", "tweak:show_hidden_files"}), EXIT_ALL_SUCCEEDED) << err.str();
    EXPECT_TRUE(has(out.str(), "Disable Cortana: Applied.")) << out.str();
    EXPECT_TRUE(has(out.str(), "2 applied, 0 failed")) << out.str();
    EXPECT_TRUE(recorded("tweak:disable_cortana") && recorded("tweak:show_hidden_files"));

    ASSERT_EQ(run({"list"}), EXIT_ALL_SUCCEEDED);
    std::istringstream lines(out.str());
    int applied = 0;
    for (std::string line; std::getline(lines, line);) {
        // The space after the key keeps a longer key with the same beginning from matching.
        if (line.starts_with("tweak:disable_cortana ")) {
            // The two spaces are part of the check: they mark off the state column, so a longer
            // state that merely ends in the word "applied" after a single space does not pass.
            EXPECT_TRUE(line.ends_with("  applied")) << line;
        }
        if (line.ends_with("  applied")) ++applied;
    }
    // At least two, not exactly two, because the listing covers other tweaks as well and some may
    // already be in force on the default machine.
    EXPECT_GE(applied, 2);

    // Already in force: nothing runs again.
    ASSERT_EQ(run({"apply", "tweak:disable_cortana"}), EXIT_ALL_SUCCEEDED);
    EXPECT_TRUE(has(out.str(), "Disable Cortana: already applied.")) << out.str();

    // Reverting one key must leave the record of the other, applied in the same command,
    // untouched.
    ASSERT_EQ(run({"revert", "tweak:disable_cortana"}), EXIT_ALL_SUCCEEDED) << err.str();
    EXPECT_FALSE(recorded("tweak:disable_cortana"));
    EXPECT_TRUE(recorded("tweak:show_hidden_files"));
}

TEST_F(TweaksOnTheMachine, AChangeWindowsPutBackIsListedAsResetAndAppliedAgain) {
    ASSERT_EQ(run({"apply", "tweak:disable_cortana"}), EXIT_ALL_SUCCEEDED) << err.str();
    // Changes the registry behind the program's back: the record still says applied while the
    // value is 1 instead of 0. That disagreement is what the listing calls a reset.
    pc->set_value(Hive::HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Search)", "CortanaConsent",
                  platform::RegType::Dword, std::uint64_t{1});
    ASSERT_EQ(run({"list"}), EXIT_ALL_SUCCEEDED);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("tweak:disable_cortana ")) {
            EXPECT_TRUE(line.ends_with("  reset by Windows")) << line;
        }
    }
    // The record alone must not be enough to answer "already applied"; the value on the machine
    // has to agree too, so here the tweak runs again and writes 0.
    ASSERT_EQ(run({"apply", "tweak:disable_cortana"}), EXIT_ALL_SUCCEEDED) << err.str();
    EXPECT_TRUE(has(out.str(), "Disable Cortana: Applied.")) << out.str();
    EXPECT_EQ(cortana(), "DWORD:0");
}

TEST_F(TweaksOnTheMachine, RevertGivesBackTheUsersOwnNumber) {
    // 5 is neither the 0 that applying writes nor the Windows default of 1, so it can come back
    // only if apply saved the earlier value and revert used it.
    pc->set_value(Hive::HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Search)", "CortanaConsent",
                  platform::RegType::Dword, std::uint64_t{5});
    ASSERT_EQ(run({"apply", "tweak:disable_cortana"}), EXIT_ALL_SUCCEEDED) << err.str();
    ASSERT_EQ(run({"revert", "tweak:disable_cortana"}), EXIT_ALL_SUCCEEDED) << err.str();
    EXPECT_EQ(cortana(), "DWORD:5");
}

TEST_F(TweaksOnTheMachine, WhatIfListsTheChangesAndMakesNone) {
    // Taken as text, so a value that was absent beforehand must still be absent afterwards.
    const auto before = cortana();
    ASSERT_EQ(run({"apply", "tweak:disable_cortana", "tweak:disable_search_indexing", "--what-if"}),
              EXIT_ALL_SUCCEEDED);
    EXPECT_TRUE(has(out.str(), R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Search\CortanaConsent = 0 (REG_DWORD))"))
        << out.str();
    EXPECT_TRUE(has(out.str(), "service WSearch: start type disabled")) << out.str();
    EXPECT_EQ(cortana(), before);
    EXPECT_TRUE(store::load_applied().empty());
    // Reading commands may run during a what-if, but sc changes a service's start type through its
    // "config" verb, the second word of the command. The size test protects that index for
    // one-word commands.
    for (const auto& command : pc->command_log()) {
        EXPECT_FALSE(command.size() > 1 && command[1] == "config") << "ran sc config";
    }
}

TEST_F(TweaksOnTheMachine, RevertWhatIfShowsWhatTheRevertWillPutBack) {
    // Three kinds of change get a starting state that revert must show: this registry value, a
    // netsh setting made by the command below, and the start type the service already has. The
    // first two are set to something other than the default, so a listing built from defaults
    // would be caught.
    pc->set_value(Hive::HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Search)", "CortanaConsent",
                  platform::RegType::Dword, std::uint64_t{5});
    platform::run_cmd({"netsh", "int", "tcp", "set", "supplemental", "template=internet", "congestionprovider=newreno"});
    ASSERT_EQ(run({"apply", "tweak:disable_cortana", "net:tcp", "tweak:disable_search_indexing"}), EXIT_ALL_SUCCEEDED)
        << err.str();

    ASSERT_EQ(run({"revert", "tweak:disable_cortana", "net:tcp", "tweak:disable_search_indexing", "--what-if"}),
              EXIT_ALL_SUCCEEDED);
    // Copied now because the later run() empties the stream.
    const std::string listed = out.str();
    EXPECT_TRUE(has(listed, "puts back what you had before it was applied")) << listed;
    EXPECT_TRUE(has(listed, R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Search\CortanaConsent = 5 (REG_DWORD))"))
        << listed;
    EXPECT_TRUE(has(listed, "runs: netsh int tcp set supplemental template=internet congestionprovider=newreno"))
        << listed;
    EXPECT_TRUE(has(listed, "service WSearch: start type delayed-auto")) << listed;
    // The applied state here is 0 and the saved one 5, so a line with 1 would mean the listing
    // describes a default instead of the saved value. The netsh line below is checked in the same
    // way.
    EXPECT_FALSE(has(listed, "CortanaConsent = 1 (REG_DWORD)")) << "the Windows default, which revert will not write";
    EXPECT_FALSE(has(listed, "congestionprovider=default")) << listed;
    EXPECT_EQ(cortana(), "DWORD:0") << "nothing was changed";

    // The revert itself writes what the listing said.
    ASSERT_EQ(run({"revert", "tweak:disable_cortana"}), EXIT_ALL_SUCCEEDED) << err.str();
    EXPECT_EQ(cortana(), "DWORD:5");
}

TEST_F(TweaksOnTheMachine, AnUnknownKeyIsNamedAndNothingChanges) {
    const auto before = cortana();
    // The valid key comes first, yet it must not be applied: every key is checked before the first
    // change, so a typing error cannot leave half a command done.
    EXPECT_EQ(run({"apply", "tweak:disable_cortana", "tweak:no_such_tweak"}), EXIT_BAD_INPUT);
    EXPECT_TRUE(has(err.str(), "'tweak:no_such_tweak'")) << err.str();
    EXPECT_EQ(cortana(), before);
    EXPECT_TRUE(store::load_applied().empty());
}

TEST_F(TweaksOnTheMachine, WithoutRightsMachineWideChangesFailWithTheStandardTextAndOthersGoOn) {
    pc->set_elevated(false);
    // The Cortana value lives under HKCU and can be written without rights, while the other two
    // need an administrator. A failure does not stop the command: the third key is still tried
    // after the second fails, giving 1 applied and 2 failed. Failed keys must not be recorded.
    EXPECT_EQ(run({"apply", "tweak:disable_cortana", "tweak:disable_edge_background", "tweak:disable_sysmain"}),
              EXIT_SOME_FAILED);
    EXPECT_TRUE(has(err.str(), std::string("Disable Edge Background Tasks: ") + platform::NEEDS_ADMIN)) << err.str();
    EXPECT_TRUE(has(err.str(), std::string("Disable Superfetch/SysMain: ") + platform::NEEDS_ADMIN)) << err.str();
    EXPECT_TRUE(has(out.str(), "1 applied, 2 failed")) << out.str();
    EXPECT_TRUE(recorded("tweak:disable_cortana"));
    EXPECT_FALSE(recorded("tweak:disable_edge_background") || recorded("tweak:disable_sysmain"));
    // The command line reports missing rights and never starts an elevated copy by itself.
    EXPECT_TRUE(pc->elevated_calls().empty()) << "asked for rights instead of reporting";
}

TEST_F(TweaksOnTheMachine, ExportWritesTheAppliedKeysWithTheVersion) {
    // The key contains spaces but is a single argument. Its log line starts with another name than
    // the key, so the two cannot be matched by text.
    ASSERT_EQ(run({"apply", "tweak:disable_cortana", "boost:Windows Game Mode"}), EXIT_ALL_SUCCEEDED) << err.str();
    // Logged as the page logs it: under the module that ran.
    EXPECT_TRUE(has(out.str(), "Enable Windows Game Mode: ")) << out.str();
    const fs::path file = pc->dir() / "out.json";
    ASSERT_EQ(run({"export", platform::path_utf8(file)}), EXIT_ALL_SUCCEEDED) << err.str();
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in);
    EXPECT_EQ(json.at("version"), config::APP_VERSION);
    // The keys are searched for one by one, so neither their order nor further entries in the file
    // matter. A missing "tweaks" field makes at() throw, which fails the test.
    const auto keys = json.at("tweaks").get<std::vector<std::string>>();
    for (const char* key : {"tweak:disable_cortana", "boost:Windows Game Mode"}) {
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
    }
}

TEST_F(TweaksOnTheMachine, ImportNamesTheLineOfAnUnknownKeyOrOfBrokenText) {
    const auto file = profile("{\n  \"tweaks\": [\n    \"tweak:disable_cortana\",\n    \"tweak:made_up\"\n  ]\n}");
    EXPECT_EQ(run({"import", platform::path_utf8(file)}), EXIT_BAD_INPUT);
    EXPECT_TRUE(has(err.str(), "line 4: Unknown tweak key 'tweak:made_up'")) << err.str();
    EXPECT_FALSE(recorded("tweak:disable_cortana"));

    profile("{\n  \"tweaks\": [\n    \"tweak:disable_cortana\"\n    \"tweak:disable_widgets\"\n  ]\n}");
    EXPECT_EQ(run({"import", platform::path_utf8(file)}), EXIT_BAD_INPUT);
    EXPECT_TRUE(has(err.str(), "line 4: ")) << err.str();

    EXPECT_EQ(run({"import", platform::path_utf8(pc->dir() / "missing.json")}), EXIT_BAD_INPUT);
    EXPECT_TRUE(store::load_applied().empty());
}

TEST_F(TweaksOnTheMachine, ImportMakesARestorePointFirstAndStopsWhenThatFails) {
    const auto file = profile(R"({"tweaks": ["tweak:disable_cortana"]})");
    // Without rights Windows makes no point: the import stops before its first change,
    // unless the user asks for none.
    pc->set_elevated(false);
    // The file itself is good, so the exit code is that of a failed run, not of bad input. The
    // message must name the option that lets the user go on without a restore point.
    EXPECT_EQ(run({"import", platform::path_utf8(file)}), EXIT_SOME_FAILED);
    EXPECT_TRUE(has(err.str(), "--no-restore-point")) << err.str();
    EXPECT_FALSE(recorded("tweak:disable_cortana"));
    EXPECT_EQ(run({"import", platform::path_utf8(file), "--no-restore-point"}), EXIT_ALL_SUCCEEDED) << err.str();
    EXPECT_TRUE(recorded("tweak:disable_cortana"));

    // Undone first, so that the import below has a change to make and the final recorded() check
    // proves that run and not the earlier one.
    ASSERT_EQ(run({"revert", "tweak:disable_cortana"}), EXIT_ALL_SUCCEEDED);
    pc->set_elevated(true);
    // Counted after rights are back and just before the import, so a difference of one shows that
    // this import made exactly one point. Its description carries the file's name without the
    // folder.
    const std::size_t before = platform::sim::restore_points(*pc).size();
    ASSERT_EQ(run({"import", platform::path_utf8(file)}), EXIT_ALL_SUCCEEDED) << err.str();
    const auto points = platform::sim::restore_points(*pc);
    ASSERT_EQ(points.size(), before + 1);
    EXPECT_EQ(points.back().description, "Quarvel: before import of p.json");
    EXPECT_TRUE(recorded("tweak:disable_cortana"));
}

}  // namespace
}  // namespace quarvel::app
