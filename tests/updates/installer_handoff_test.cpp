/*
 * Follows run_update from the download to the start of the installer and checks how each run ends.
 * The simulated PC records elevated starts and clean-up command lines instead of performing them,
 * and the tests compare these records with the paths in the returned UpdateRun. A checksum match
 * is what opens the way to a start; without one the file is merely saved in Downloads. The
 * arguments the program was started with are remembered outside the fixture, so they are cleared
 * after each test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/crypto.h"
#include "platform/text.h"
#include "updates/installer_handoff.h"
#include "update_test_support.h"

namespace quarvel::updates {
namespace {

namespace fs = std::filesystem;
using testing::SimulatedWeb;

constexpr const char* INSTALLER = "https://site.test/Quarvel-Setup.exe";

class HandOff : public ::testing::Test {
protected:
    // The remembered arguments outlive the fixture. Left in place, --keep-old-copy from one test
    // would change what old_copy_to_delete gives in the next.
    void TearDown() override { remember_update_arguments({}); }

    fs::path exe() const { return platform::own_executable(); }
    // The unins000.exe beside the program is what separates an installed copy from a loose one.
    // The folder is created first, since an ofstream doesn't create missing folders.
    void install_copy(bool with_uninstaller) const {
        fs::create_directories(exe().parent_path());
        std::ofstream(exe()) << "MZ";
        if (with_uninstaller) std::ofstream(exe().parent_path() / "unins000.exe") << "MZ";
    }

    SimulatedWeb web;
    const std::string body = testing::fake_installer(1'200'000);
};

TEST_F(HandOff, OnlyALooseCopyAsksToBeDeletedAndKeepOldCopySparesIt) {
    install_copy(false);
    EXPECT_EQ(old_copy_to_delete(), exe());
    remember_update_arguments({"quarvel", "--keep-old-copy"});
    EXPECT_EQ(old_copy_to_delete(), std::nullopt);
    // The flag is taken back before the uninstaller appears, so the next empty result can only
    // come from the uninstaller.
    remember_update_arguments({"quarvel"});
    install_copy(true);
    EXPECT_EQ(old_copy_to_delete(), std::nullopt);

    const std::string log = platform::path_utf8(platform::known_folder(platform::KnownFolder::Temp) / "Quarvel-update.log");
    EXPECT_EQ(installer_arguments(std::nullopt),
              "/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /LOG=\"" + log + "\"");
    // The old copy's path adds one quoted argument at the end and leaves the rest of the line
    // unchanged; the quotes keep a path with spaces in one piece.
    EXPECT_EQ(installer_arguments(fs::path("C:/Games/Quarvel.exe")),
              "/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /LOG=\"" + log + "\" /OldExe=\"C:/Games/Quarvel.exe\"");
}

TEST_F(HandOff, AVerifiedLooseCopyHandsOverWithItsOwnPathWhileTheInstallerIsHeld) {
    install_copy(false);
    web.site->answer(INSTALLER, {.body = body});
    // The checksum is taken from the very body the site serves, so the run counts as verified and
    // may go on to the start. The flag after the record says whether this is Windows; the last
    // test passes false.
    const UpdateRun run =
        run_update({.build = 7, .url = INSTALLER, .sha256 = platform::to_hex(platform::sha256(body))}, true, {});
    ASSERT_EQ(run.ending, UpdateRun::Ending::Started) << run.reason;
    const auto calls = web.pc->elevated_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, platform::path_utf8(run.path));
    // The file is held while the elevated start happens, so it can't be swapped between the
    // checksum and the start. The check two lines down shows that the hold ends with the run.
    EXPECT_TRUE(calls[0].file_held);
    EXPECT_EQ(calls[0].parameters, installer_arguments(exe()));
    EXPECT_FALSE(web.pc->held(run.path));

    // The loose copy goes by the clean-up, with the user's rights, and only once the
    // installer has marked the update done where only administrators write.
    const auto cleanups = web.pc->shell_line_starts();
    ASSERT_EQ(cleanups.size(), 1u);
    // Looks a variable up by name, so the order of the environment doesn't matter. A missing one
    // gives (none), which can't be confused with a variable that is set but empty.
    const auto value_of = [&](const std::string& name) {
        for (const auto& variable : cleanups[0].environment) {
            if (variable.name == name) return variable.value;
        }
        return std::string("(none)");
    };
    const fs::path program_files = platform::known_folder(platform::KnownFolder::ProgramFiles);
    EXPECT_EQ(value_of("QV_FILE_1"), platform::path_utf8(run.path));
    EXPECT_EQ(value_of("QV_DONE_1"), platform::path_utf8(exe()));
    // The mark and the report lie in Program Files, while the copy of the report goes to Temp,
    // under the same path that installer_arguments passes as /LOG.
    EXPECT_EQ(value_of("QV_SUCCESS_MARK"), platform::path_utf8(program_files / "Quarvel-update.done"));
    EXPECT_EQ(value_of("QV_REPORT"), platform::path_utf8(program_files / "Quarvel-update.log"));
    EXPECT_EQ(value_of("QV_REPORT_COPY"),
              platform::path_utf8(platform::known_folder(platform::KnownFolder::Temp) / "Quarvel-update.log"));
    EXPECT_EQ(value_of("QV_RESTART"), platform::path_utf8(exe()));
}

TEST_F(HandOff, ARefusedPromptLeavesTheVerifiedInstallerUnstarted) {
    web.pc->set_elevation_accepted(false);
    web.site->answer(INSTALLER, {.body = body});
    const UpdateRun run =
        run_update({.build = 7, .url = INSTALLER, .sha256 = platform::to_hex(platform::sha256(body))}, true, {});
    EXPECT_EQ(run.ending, UpdateRun::Ending::NotStarted);
    EXPECT_EQ(run.reason, "the installer was not started.");
    // No clean-up is queued after a refusal, so nothing is set to remove the installer or the old
    // copy for an update that didn't take place.
    EXPECT_TRUE(web.pc->shell_line_starts().empty());
}

TEST_F(HandOff, WithoutAChecksumNothingStartsAndTheFileIsKeptInDownloads) {
    web.site->answer(INSTALLER, {.body = body});
    const UpdateRun run = run_update({.build = 7, .url = INSTALLER}, true, {});
    EXPECT_EQ(run.ending, UpdateRun::Ending::Unverified);
    // The name comes from the address, as the file is now one for the user to find, not a
    // temporary one named after the build.
    EXPECT_EQ(run.path, downloads_folder() / "Quarvel-Setup.exe");
    EXPECT_TRUE(fs::exists(run.path));
    EXPECT_TRUE(web.pc->elevated_calls().empty());
    EXPECT_FALSE(signed_by_publisher(run.path));  // no publisher named by this build, and the PC checks no signature
}

TEST_F(HandOff, OffWindowsTheInstallerIsOnlySavedInDownloads) {
    web.site->answer(INSTALLER, {.body = body});
    const UpdateRun run = run_update({.build = 7, .url = INSTALLER}, false, {});
    // The ending is Saved although this record has no checksum either: off Windows the run stops
    // at saving, so the missing checksum isn't reported as Unverified.
    EXPECT_EQ(run.ending, UpdateRun::Ending::Saved);
    EXPECT_EQ(run.path.parent_path(), downloads_folder());
    EXPECT_TRUE(web.pc->elevated_calls().empty());
}

}  // namespace
}  // namespace quarvel::updates
