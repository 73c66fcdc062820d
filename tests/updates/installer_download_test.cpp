/*
 * Runs download_installer against a simulated site and checks the file it leaves, the reason it
 * gives and the progress it reports. The fixture holds the site, one fake installer body and the
 * list of percentages; each test registers an answer for the installer address, runs the download,
 * then looks at the folder and the request counts. The last two tests leave the fixture aside and
 * cover the naming of temporary installers and the removal of old ones. An answer has to be
 * registered before the run it is meant for, since the download starts at once.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/crypto.h"
#include "platform/text.h"
#include "updates/installer_download.h"
#include "update_test_support.h"

namespace quarvel::updates {
namespace {

namespace fs = std::filesystem;
using testing::SiteAnswer;
using testing::SimulatedWeb;

constexpr const char* INSTALLER = "https://site.test/Quarvel-Setup.exe";

// Hashes the body at run time, so an expected checksum follows the fake installer if its size or
// content changes.
std::string digest_of(const std::string& body) { return platform::to_hex(platform::sha256(body)); }

// The names are sorted because directory_iterator gives no fixed order. With the error_code
// overload a folder that doesn't exist reads as empty, so a failed download may leave the folder
// absent and still compare equal to an empty list.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Downloading : public ::testing::Test {
protected:
    fs::path temp() const { return platform::known_folder(platform::KnownFolder::Temp); }
    // Without a folder the file goes to Temp under a name built from the release; with one it
    // takes the name in the address. Percentages are appended to the shared list, so a second run
    // in the same test adds to those of the first.
    Download run(const UpdateRecord& record, std::optional<fs::path> folder = std::nullopt) {
        return download_installer(record, [this](int percent) { progress.push_back(percent); }, folder);
    }

    SimulatedWeb web;
    std::vector<int> progress;
    // At 1,500,000 bytes the body passes as an installer, whereas the 500-byte page below doesn't.
    // The 1.4 MB in an expected reason further down is derived from this size: 1,500,000 /
    // 1,048,576 is about 1.43.
    const std::string body = testing::fake_installer(1'500'000);
};

TEST_F(Downloading, AVerifiedInstallerTakesItsReleaseNameWithProgressToTheEnd) {
    web.site->answer(INSTALLER, {.body = body});
    // The checksum is given with leading spaces and in upper case, so the comparison has to ignore
    // both for the download to succeed.
    const auto download = run({.build = 7, .url = INSTALLER, .sha256 = "  " + platform::ascii_upper(digest_of(body))});
    ASSERT_TRUE(download.path) << download.reason;
    EXPECT_EQ(*download.path, temp() / "Quarvel-Setup-build-7.exe");
    EXPECT_TRUE(download.checksum_matched);
    EXPECT_EQ(fs::file_size(*download.path), body.size());
    // A list with exactly one name also proves that no partial file stays beside the finished one.
    EXPECT_EQ(names_in(temp()), std::vector<std::string>{"Quarvel-Setup-build-7.exe"});
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // is_sorted accepts equal neighbours, so the next check is needed too: together they demand
    // strictly rising percentages.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end());  // each change once

    // The installer is asked for unencoded, because with a content encoding the announced length
    // counts the encoded bytes and can't be compared with the size of the file.
    const auto request = web.site->requests().back();
    EXPECT_NE(std::find(request.headers.begin(), request.headers.end(),
                        std::pair<std::string, std::string>{"Accept-Encoding", "identity"}),
              request.headers.end());
}

// The cases share one site and one Temp folder, so a file left by one case would also fail the
// cases after it.
TEST_F(Downloading, EveryFailedCheckTriesThreeTimesAndLeavesNoFile) {
    struct Case {
        const char* name;
        SiteAnswer answer;
        std::string sha256;
        std::string reason;
    };
    const std::string error_page(500, 'e');
    for (const Case& c : {
             Case{"error page served as 200", {.body = error_page}, "", "what was downloaded isn't a valid installer."},
             Case{"not an executable", {.body = std::string(1'500'000, 'x')}, "", "what was downloaded isn't a valid installer."},
             Case{"tampered", {.body = body}, digest_of(body + "x"), "the file didn't match its checksum."},
             Case{"connection dropped", {.body = body, .cut_after = 1'048'576}, "",
                  "The connection was closed before the answer ended."},
             Case{"shorter than announced", {.body = body, .announce = 2'097'152}, "",
                  "the download was incomplete (1.4 MB of 2.0 MB)."},
             Case{"server error", {.status = 500, .body = "oops"}, "", "the server answered with status 500."},
         }) {
        SCOPED_TRACE(c.name);
        web.site->answer(INSTALLER, c.answer);
        // The site keeps counting across the cases, so the attempts of one case are the difference
        // between two readings.
        const auto before = web.site->count(INSTALLER);
        const auto download = run({.build = 7, .url = INSTALLER, .sha256 = c.sha256});
        EXPECT_FALSE(download.path);
        EXPECT_EQ(download.reason, c.reason);
        EXPECT_EQ(web.site->count(INSTALLER) - before, DOWNLOAD_ATTEMPTS);
        EXPECT_EQ(names_in(temp()), std::vector<std::string>{});
    }
}

TEST_F(Downloading, ACompressedAnswerIsNotJudgedBySizeAndAMissingChecksumIsNoMatch) {
    // The announced 900,000 bytes are fewer than the 1,500,000 that arrive. Without the encoding
    // header that would be a size mismatch; with it the length describes the compressed form and
    // must not be compared.
    web.site->answer(INSTALLER, {.headers = {{"Content-Encoding", "gzip"}}, .body = body, .announce = 900'000});
    const auto download = run({.build = 7, .url = INSTALLER});
    ASSERT_TRUE(download.path) << download.reason;
    // A release without a checksum still downloads, so a caller has to look at this flag and not
    // just at the path before starting the file.
    EXPECT_FALSE(download.checksum_matched);
}

TEST_F(Downloading, DownloadsFolderNamesAreMadeUniqueAsBrowsersDo) {
    const fs::path downloads = platform::known_folder(platform::KnownFolder::Downloads);
    fs::create_directories(downloads);
    EXPECT_EQ(downloads_folder(), downloads);
    // The plain name and the one with (1) are both taken, so the first free name is the one with
    // (2). The two old files are not overwritten.
    std::ofstream(downloads / "Quarvel-Setup.exe") << "old";
    std::ofstream(downloads / "Quarvel-Setup (1).exe") << "older";
    web.site->answer(INSTALLER, {.body = body});
    const auto download = run({.version = "2.2", .url = INSTALLER}, downloads_folder());
    ASSERT_TRUE(download.path) << download.reason;
    EXPECT_EQ(download.path->filename(), "Quarvel-Setup (2).exe");
    // A name that isn't taken comes back without a number.
    EXPECT_EQ(unique_path(downloads, "notes.txt"), downloads / "notes.txt");
}

TEST_F(Downloading, ARedirectToAnAddressThatIsNotAllowedIsNotFollowed) {
    web.site->answer(INSTALLER, {.status = 302, .headers = {{"Location", "http://evil.test/Quarvel-Setup.exe"}}});
    // The forbidden address would serve a good installer, so a download that followed the redirect
    // would succeed and fail the test. The redirect itself is reported as an ordinary bad status.
    web.site->answer("http://evil.test/Quarvel-Setup.exe", {.body = body});
    const auto download = run({.build = 7, .url = INSTALLER});
    EXPECT_FALSE(download.path);
    EXPECT_EQ(download.reason, "the server answered with status 302.");
    EXPECT_EQ(web.site->count("http://evil.test/Quarvel-Setup.exe"), 0);
}

TEST_F(Downloading, AStopEndsTheTransferAndRemovesThePartialFile) {
    web.site->answer(INSTALLER, {.body = body});
    std::stop_source stop;
    const auto download = download_installer(
        {.build = 7, .url = INSTALLER},
        [&](int percent) {
            // The stop is asked for from inside the progress callback, in the middle of the
            // transfer. Later calls may ask again, which has no further effect on a stop_source.
            if (percent >= 10) stop.request_stop();
        },
        std::nullopt, stop.get_token());
    EXPECT_FALSE(download.path);
    EXPECT_TRUE(download.cancelled);
    // One request shows that a stop isn't treated as a failed attempt: it is not retried.
    EXPECT_EQ(web.site->count(INSTALLER), 1);
    EXPECT_EQ(names_in(temp()), std::vector<std::string>{});
}

TEST(InstallerNames, TheReleaseKeyEntersTheFileNameOnlyAsSafeCharacters) {
    EXPECT_EQ(temp_installer_name({.build = 7}), "Quarvel-Setup-build-7.exe");
    EXPECT_EQ(temp_installer_name({.size = 53'000'000}), "Quarvel-Setup-size-53000000.exe");
    // Backslashes, the slash, the space, the colon and the two bytes of the accented letter are
    // dropped, while dots, letters and digits stay. Without separators the remaining dots can't
    // lead out of the folder.
    EXPECT_EQ(temp_installer_name({.version = "..\\..\\Start Menu/x\xC3\xA9:1"}), "Quarvel-Setup-version-....StartMenux1.exe");
    // The address needs both an allowed scheme and host and a path ending in .exe. Letter case
    // doesn't matter and a query after the name is ignored, as the last line shows.
    EXPECT_FALSE(can_download({.url = "https://site.test/setup.zip"}));
    EXPECT_FALSE(can_download({.url = "http://elsewhere.test/Quarvel-Setup.exe"}));
    EXPECT_TRUE(can_download({.url = "https://site.test/Quarvel-Setup.EXE?v=2"}));
}

TEST(InstallerCleanup, OnlyOldInstallersOfOurOwnNameGo) {
    SimulatedWeb web;
    const fs::path temp = platform::known_folder(platform::KnownFolder::Temp);
    fs::create_directories(temp);
    auto make = [&](const std::string& name, std::chrono::seconds age) {
        std::ofstream(temp / name) << "MZ";
        // The age is set against platform::now(), the program's own clock, and converted because
        // file times use file_clock, whose epoch may differ from that of the system clock.
        fs::last_write_time(temp / name, std::chrono::file_clock::from_sys(platform::now() - age));
    };
    make("Quarvel-Setup-build-6.exe", std::chrono::minutes(10));
    make("Quarvel-Setup-build-7.exe", std::chrono::seconds(60));
    make("Quarvel-Setup-build-5.exe.part", std::chrono::minutes(10));
    make("Other-Setup.exe", std::chrono::minutes(10));
    // Of the four files just one is both old enough and named like a finished installer. The one
    // aged 60 seconds stays, as it may still be in use; the .part file and the foreign setup stay
    // in spite of their ten minutes.
    EXPECT_EQ(cleanup_old_installers(), 1);
    EXPECT_EQ(names_in(temp), (std::vector<std::string>{"Other-Setup.exe", "Quarvel-Setup-build-5.exe.part",
                                                         "Quarvel-Setup-build-7.exe"}));
}

}  // namespace
}  // namespace quarvel::updates
