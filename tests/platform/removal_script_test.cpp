// The removal script on the simulated PC: what is written and what is started.
// What the real shell makes of it is tested under Wine (tests/platform/win).

#include "platform/removal_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "platform/text.h"

namespace quarvel::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Binary mode keeps CR LF as written. In text mode Windows would turn it into a bare line feed and
// the comparison with the script text would fail. A file that cannot be opened reads as an empty
// string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh simulated PC, installed as the current system by the guard. The tests
// build a RemovalScript, check the text from removal_script_text, then start it and compare the
// file in temp and the recorded starts. The order of the members matters: guard and temp are both
// initialised from pc, so pc must be declared first.
class RemovalScriptTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::SimPc> pc = sim::SimPc::create({.default_machine = false});
    ScopedSystem guard{pc->system()};
    fs::path temp = pc->folder(KnownFolder::Temp);
};

// Paths that would break a script that held them, or make it delete something else.
TEST_F(RemovalScriptTest, PathsReachTheScriptOnlyThroughItsVariables) {
    const fs::path program = pc->folder(KnownFolder::ProgramFiles) / "Quarvel" / "Quarvel.exe";
    // Each odd part means something to cmd: %PATH% and !x! would be expanded, & would split the
    // command and a parenthesis could close a block. The two bytes after "Zo" are UTF-8 for one
    // letter outside ASCII.
    const fs::path odd = utf8_path("C:/Users/Zo\xC3\xAB/100%PATH%/Quarvel & (old) !x!.exe");
    const RemovalScript script{
        .name = "quarvel_uninstall.bat",
        .files = {program, odd},
        .rounds = 120,
        .pause = std::chrono::seconds(1),
        .restart = program,
    };
    const std::string text = removal_script_text(script);
    // The loop variable is unsigned because a plain char may be signed. A byte such as 0xC3 would
    // then be negative and pass the test.
    for (const unsigned char c : text) ASSERT_LT(c, 0x80) << "the script is ASCII";
    EXPECT_THAT(text, Not(HasSubstr("Quarvel")));
    EXPECT_THAT(text, Not(HasSubstr("Users")));
    // Files are numbered from 1, so odd is QV_FILE_2. The !NAME! form is filled in after cmd has
    // parsed the line, so an & or % inside the value is no longer read as syntax.
    EXPECT_THAT(text, HasSubstr("del /f /q \"!QV_FILE_2!\""));
    EXPECT_THAT(text, HasSubstr("if %n% geq 120 goto done"));
    EXPECT_THAT(text, HasSubstr("start \"\" \"!QV_RESTART!\""));
    // The script deletes itself as its very last line, since cmd reads a batch file while running
    // it and would not find anything that followed.
    EXPECT_TRUE(text.ends_with("del /f /q \"!QV_SCRIPT!\" >nul 2>&1\r\n"));
    // The first line feed must come right after the first CR. With no line end at all the two
    // sides differ as well, because npos + 1 wraps to 0.
    EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << "CR LF line ends";

    ASSERT_EQ(start_removal_script(script), (Result{true, ""}));
    const fs::path written = temp / "quarvel_uninstall.bat";
    EXPECT_EQ(read_file(written), text);
    const auto starts = pc->shell_line_starts();
    ASSERT_EQ(starts.size(), 1u);
    // The command line names the script relative to its start folder, so the path of the temp
    // folder never has to pass through cmd's parsing.
    EXPECT_EQ(starts[0].line, "\".\\quarvel_uninstall.bat\"");
    EXPECT_EQ(starts[0].folder, temp);
    // ElementsAre also fixes the order and rules out extra variables. make_preferred changes a
    // path in place, so it works on a copy of the const odd. QV_RESTART_IMAGE holds the file name
    // alone.
    EXPECT_THAT(starts[0].environment,
                ElementsAre(EnvironmentVariable{"QV_SYSTEM32", path_utf8(pc->folder(KnownFolder::System32))},
                            EnvironmentVariable{"QV_SCRIPT", path_utf8(written)},
                            EnvironmentVariable{"QV_FILE_1", path_utf8(program)},
                            EnvironmentVariable{"QV_FILE_2", path_utf8(fs::path(odd).make_preferred())},
                            EnvironmentVariable{"QV_RESTART", path_utf8(program)},
                            EnvironmentVariable{"QV_RESTART_IMAGE", "Quarvel.exe"}));
    // The same start seen as arguments. /v:on is essential, because without delayed expansion cmd
    // would take !QV_FILE_1! literally. /d keeps AutoRun commands from running first.
    EXPECT_THAT(pc->detached_starts(), Contains(Args{"cmd", "/d", "/v:on", "/s", "/c", "\".\\quarvel_uninstall.bat\""}));
}

// What an ended installer reports is read once, after the rounds and before the
// restart: its log is copied, and the old copy goes only with the mark of a
// finished install, never in a round.
TEST_F(RemovalScriptTest, AnOutcomeIsReadOnceBetweenTheRoundsAndTheRestart) {
    const fs::path program_files = pc->folder(KnownFolder::ProgramFiles);
    const fs::path old_copy = utf8_path("C:/Users/Zo\xC3\xAB/Downloads/Quarvel & (1) 100%PATH%.exe");
    // old_copy is both the file to delete on success and the program to restart, so the order of
    // those two steps in the script matters.
    const RemovalScript script{
        .name = "quarvel_cleanup_7.bat",
        .files = {temp / "Quarvel-Setup-build-7.exe"},
        .outcome = RemovalScript::Outcome{.report = program_files / "Quarvel-update.log",
                                          .report_copy = temp / "Quarvel-update.log",
                                          .success_mark = program_files / "Quarvel-update.done",
                                          .on_success = {old_copy}},
        .restart = old_copy,
    };
    const std::string text = removal_script_text(script);
    EXPECT_THAT(text, Not(HasSubstr("Quarvel")));
    const std::string copy = "if exist \"!QV_REPORT!\" copy /y \"!QV_REPORT!\" \"!QV_REPORT_COPY!\" >nul 2>&1\r\n";
    // The "\*" test is true for a folder, and del given a folder's name would delete the files in
    // it. So the line acts only when the path is not a folder.
    const std::string removal =
        "if exist \"!QV_SUCCESS_MARK!\" if not exist \"!QV_DONE_1!\\*\" del /f /q \"!QV_DONE_1!\" >nul 2>&1\r\n";
    const auto done = text.find(":done\r\n");
    ASSERT_NE(done, std::string::npos);
    // The label with its CR LF is 7 characters long, so the copy must be the first line after
    // :done and the removal the line right after it.
    EXPECT_EQ(text.find(copy), done + 7);
    EXPECT_EQ(text.find(removal), done + 7 + copy.size());
    EXPECT_LT(text.find(removal), text.find("tasklist")) << "a deleted old copy is not started again";
    // find gives the first place in the whole text. That must be the one inside the removal line,
    // 44 characters from its start, so no earlier line, and no round, names the old copy.
    EXPECT_EQ(text.find("QV_DONE_1"), text.find(removal) + removal.find("QV_DONE_1")) << "only there";

    ASSERT_TRUE(start_removal_script(script).ok);
    const auto starts = pc->shell_line_starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_THAT(starts[0].environment,
                ElementsAre(EnvironmentVariable{"QV_SYSTEM32", path_utf8(pc->folder(KnownFolder::System32))},
                            EnvironmentVariable{"QV_SCRIPT", path_utf8(temp / "quarvel_cleanup_7.bat")},
                            EnvironmentVariable{"QV_FILE_1", path_utf8(temp / "Quarvel-Setup-build-7.exe")},
                            EnvironmentVariable{"QV_REPORT", path_utf8(program_files / "Quarvel-update.log")},
                            EnvironmentVariable{"QV_REPORT_COPY", path_utf8(temp / "Quarvel-update.log")},
                            EnvironmentVariable{"QV_SUCCESS_MARK", path_utf8(program_files / "Quarvel-update.done")},
                            EnvironmentVariable{"QV_DONE_1", path_utf8(fs::path(old_copy).make_preferred())},
                            EnvironmentVariable{"QV_RESTART", path_utf8(fs::path(old_copy).make_preferred())},
                            EnvironmentVariable{"QV_RESTART_IMAGE", "Quarvel & (1) 100%PATH%.exe"}));
}

TEST_F(RemovalScriptTest, WithoutARestartNothingIsStartedAgain) {
    // rounds and pause are left out here, so the checks below pin their defaults of 60 rounds and
    // three seconds. Four pings sent a second apart leave three gaps, hence "-n 4".
    const std::string text = removal_script_text({.name = "quarvel_cleanup_7.bat", .files = {temp / "a.exe"}});
    EXPECT_THAT(text, Not(HasSubstr("start")));
    EXPECT_THAT(text, Not(HasSubstr("tasklist")));
    EXPECT_THAT(text, HasSubstr("if %n% geq 60 goto done"));
    EXPECT_THAT(text, HasSubstr("-n 4 127.0.0.1")) << "three seconds between rounds";
}

// A file or a link planted under the script's name is replaced, never written
// through; the link's target keeps its text.
TEST_F(RemovalScriptTest, AnOldScriptOrAPlantedLinkIsReplaced) {
    const RemovalScript script{.name = "quarvel_cleanup_7.bat", .files = {temp / "a.exe"}};
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the script is started.
    std::ofstream(temp / "quarvel_cleanup_7.bat") << "old";
    ASSERT_TRUE(start_removal_script(script).ok);
    EXPECT_EQ(read_file(temp / "quarvel_cleanup_7.bat"), removal_script_text(script));

    std::ofstream(temp / "elsewhere.txt") << "keep";
    // The first start left its script here, and create_symlink fails when the name is taken.
    fs::remove(temp / "quarvel_cleanup_7.bat");
    std::error_code error;
    // The error_code form does not throw, so a system that refuses links skips the rest of the
    // test instead of failing it.
    fs::create_symlink(temp / "elsewhere.txt", temp / "quarvel_cleanup_7.bat", error);
    if (error) GTEST_SKIP() << "no file links here";
    ASSERT_TRUE(start_removal_script(script).ok);
    EXPECT_EQ(read_file(temp / "elsewhere.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(temp / "quarvel_cleanup_7.bat"));
    EXPECT_EQ(read_file(temp / "quarvel_cleanup_7.bat"), removal_script_text(script));
}

TEST_F(RemovalScriptTest, ANameThatIsNotAPlainFileNameIsRefused) {
    // Refused are an empty name, a parent folder, both kinds of separator, a space and a percent
    // sign. The name stands in the command line itself, unlike the paths, which travel in
    // variables.
    for (const char* name : {"", "..", "..\\quarvel.bat", "sub/quarvel.bat", "quarvel cleanup.bat", "q%x%.bat"}) {
        SCOPED_TRACE(name);
        const Result result = start_removal_script({.name = name, .files = {temp / "a.exe"}});
        EXPECT_FALSE(result.ok);
        EXPECT_THAT(result.message, HasSubstr("is not a script name."));
    }
    EXPECT_TRUE(pc->shell_line_starts().empty());
}

// Outside the fixture, because it needs the native system and not the simulated PC. GTEST_SKIP
// leaves the test at once, so on Windows no script is started here.
TEST(RemovalScriptOffWindows, AnswersWindowsOnly) {
    ScopedSystem guard(make_native_system());
    if (is_windows()) GTEST_SKIP() << "on Windows the script runs (tests/platform/win)";
    EXPECT_EQ(start_removal_script({.name = "quarvel_cleanup_7.bat"}), (Result{false, WINDOWS_ONLY}));
}

}  // namespace
}  // namespace quarvel::platform
