// The installer built from packaging/quarvel.nsi, with a stand-in program as its
// payload, driven under Wine by the update's own hand-off: its switches, its choice
// of the old copy, through the UAC prompt, and the clean-up that runs after it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/platform.h"
#include "platform/process_stats.h"
#include "platform/win/wide.h"
#include "updates/installer_handoff.h"
#include "../platform/win/win_test_support.h"

namespace quarvel::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::read_file;
using testing::TempFolder;
using testing::test_executable;
using testing::utf8;

constexpr const char* UNINSTALL_KEY = R"(Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarvel)";

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The installer's log is UTF-16 with a byte order mark.
std::string read_log(const fs::path& log) {
    const std::string bytes = read_file(log);
    if (bytes.size() < 2) return {};
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                       static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    }
    return narrow(text);
}

// The real files, with the running program's own path set by the test.
class ProgramAt final : public testing::FilesOver {
public:
    using FilesOver::FilesOver;
    fs::path program;
    fs::path own_executable() override { return program; }
};

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        SetEnvironmentVariableW(L"QUARVEL_STAND_IN_LOG", starts.c_str());
        fs::remove_all(program_folder.parent_path() / L"Quarvel.new");
    }
    void TearDown() override { SetEnvironmentVariableW(L"QUARVEL_STAND_IN_LOG", nullptr); }

    // The update's hand-off from the program at `running`, with its clean-up when
    // `cleanup`: the installer's log once it has said how it ended.
    std::string hand_off(const fs::path& running, bool cleanup) {
        files->program = running;
        fs::remove(log);
        // The clean-up deletes the installer it was given.
        const fs::path downloaded = known_folder(KnownFolder::Temp) / L"Quarvel-Setup-build-7.exe";
        fs::copy_file(installer, downloaded, fs::copy_options::overwrite_existing);
        const auto old_exe = updates::old_copy_to_delete();
        EXPECT_TRUE(updates::launch_installer(downloaded, old_exe));
        EXPECT_TRUE(wait_for([&] {
            const std::string text = read_log(kept_log);
            return text.find("Started ") != std::string::npos || text.find("was kept.") != std::string::npos;
        })) << read_log(kept_log);
        EXPECT_FALSE(fs::exists(log)) << "the installer writes nothing into the user's folders";
        if (old_exe) {
            EXPECT_TRUE(fs::exists(*old_exe)) << "nor deletes anything there";
        }
        if (cleanup) {
            const std::wstring name = L"quarvel_cleanup_" + std::to_wstring(current_process_id()) + L".bat";
            const fs::path script = known_folder(KnownFolder::Temp) / name;
            EXPECT_TRUE(updates::schedule_cleanup(downloaded, old_exe).ok);
            EXPECT_TRUE(wait_for([&] { return !fs::exists(script); }));
            EXPECT_FALSE(fs::exists(downloaded));
            EXPECT_EQ(read_file(log), read_file(kept_log)) << "the log is where the hand-off asked for it";
        }
        // The copy goes once the installer has ended (the clean-up deleted it already).
        EXPECT_TRUE(wait_for([&] {
            std::error_code in_use;
            fs::remove(downloaded, in_use);
            return !fs::exists(downloaded);
        }));
        return read_log(kept_log);
    }

    std::string started_lines() { return read_file(starts); }

    static std::shared_ptr<System> system_with(const std::shared_ptr<ProgramAt>& files) {
        auto system = make_native_system();
        system->files = files;
        return system;
    }

    TempFolder folder;
    std::shared_ptr<ProgramAt> files = std::make_shared<ProgramAt>(make_native_system()->files);
    ScopedSystem guard{system_with(files)};
    const fs::path installer = test_executable().parent_path() / L"Quarvel-Setup-test.exe";
    const fs::path payload = test_executable().parent_path() / L"stand-in-payload";
    const fs::path program_folder = known_folder(KnownFolder::ProgramFiles) / L"Quarvel";
    const fs::path program = program_folder / L"Quarvel.exe";
    const fs::path log = known_folder(KnownFolder::Temp) / L"Quarvel-update.log";
    const fs::path kept_log = known_folder(KnownFolder::ProgramFiles) / L"Quarvel-update.log";
    const fs::path installed_mark = known_folder(KnownFolder::ProgramFiles) / L"Quarvel-update.done";
    const fs::path starts = folder / L"starts.txt";
};

// One session from the first install to the uninstall, as a user's machine sees it.
TEST_F(Installer, InstallsUpdatesInPlaceKeepsTheOldVersionOnFailureAndUninstalls) {
    ASSERT_TRUE(fs::exists(installer));
    ASSERT_FALSE(fs::exists(program_folder)) << "a fresh machine";

    // An update from a loose copy that is still closing: it is closed, the new
    // version goes to Program Files and starts, and the clean-up deletes the loose copy.
    const fs::path downloads = folder / L"Downloads & (1) \u00fc";
    fs::create_directories(downloads);
    const fs::path loose = downloads / L"Quarvel.exe";
    fs::copy_file(payload / L"Quarvel.exe", loose);
    ASSERT_TRUE(start_detached({utf8(loose)}).ok);
    ASSERT_TRUE(wait_for([&] { return count_of(started_lines(), "started") == 1; }));
    {
        SCOPED_TRACE("first install from a loose copy");
        const std::string text = hand_off(loose, true);
        EXPECT_EQ(read_file(program), read_file(payload / L"Quarvel.exe"));
        EXPECT_EQ(read_file(program_folder / L"assets" / L"logo_large.png"),
                  read_file(payload / L"assets" / L"logo_large.png"));
        EXPECT_TRUE(fs::exists(program_folder / L"unins000.exe"));
        EXPECT_FALSE(fs::exists(loose)) << text;
        EXPECT_TRUE(fs::exists(installed_mark));
        EXPECT_TRUE(wait_for([&] { return count_of(started_lines(), "started " + utf8(program)) == 1; }));
        EXPECT_EQ(count_of(started_lines(), "started"), 2) << "the deleted loose copy is not started again";
        EXPECT_THAT(text, HasSubstr("Installed Quarvel"));
        EXPECT_THAT(text, HasSubstr("Started " + utf8(program) + "."));
        EXPECT_TRUE(reg_equals(reg_read(Hive::HKLM, UNINSTALL_KEY, "UninstallString"),
                               "\"" + utf8(program_folder / L"unins000.exe") + "\""));
    }

    // What the user keeps beside the program (a driver installer) outlives updates.
    fs::create_directories(program_folder / L"drivers" / L"nvidia");
    testing::write_file(program_folder / L"drivers" / L"nvidia" / L"setup.exe", "MZ driver");

    {
        SCOPED_TRACE("a failed update leaves the installed version");
        // A command prompt open in the program's folder keeps it from being moved.
        HANDLE in_folder = CreateFileW(program_folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(in_folder, INVALID_HANDLE_VALUE);
        const fs::path other = downloads / L"Quarvel.exe";
        fs::copy_file(payload / L"Quarvel.exe", other);
        const std::string text = hand_off(other, true);
        CloseHandle(in_folder);
        EXPECT_THAT(text, HasSubstr("The installed version was kept."));
        EXPECT_FALSE(fs::exists(installed_mark));
        EXPECT_THAT(text, Not(HasSubstr("Installed Quarvel")));
        EXPECT_TRUE(fs::exists(program));
        EXPECT_TRUE(fs::exists(program_folder / L"unins000.exe"));
        EXPECT_TRUE(fs::exists(other)) << "nothing was replaced, so the loose copy stays";
        EXPECT_TRUE(wait_for([&] { return count_of(started_lines(), "started " + utf8(other)) == 2; }))
            << "the clean-up starts the old version again";
        EXPECT_FALSE(fs::exists(program_folder.parent_path() / L"Quarvel.new"));
        EXPECT_FALSE(fs::exists(program_folder.parent_path() / L"Quarvel.old"));
        EXPECT_EQ(count_of(started_lines(), "started " + utf8(program)), 1);
    }

    {
        SCOPED_TRACE("an update of the installed copy while it runs");
        ASSERT_TRUE(start_detached({utf8(program)}).ok);
        ASSERT_TRUE(wait_for([&] { return count_of(started_lines(), "started " + utf8(program)) == 2; }));
        const std::string text = hand_off(program, false);
        EXPECT_THAT(text, HasSubstr("Installed Quarvel"));
        EXPECT_THAT(text, Not(HasSubstr("old copy"))) << "an installed copy names no old copy";
        EXPECT_TRUE(wait_for([&] { return count_of(started_lines(), "started " + utf8(program)) == 3; }));
        EXPECT_EQ(read_file(program_folder / L"drivers" / L"nvidia" / L"setup.exe"), "MZ driver");
    }

    {
        SCOPED_TRACE("the silent uninstall");
        // The program starts its uninstaller and closes; here it is ended at once.
        run_cmd({"taskkill", "/F", "/IM", "Quarvel.exe"}, 20);
        const fs::path asked_log = folder / L"uninstall.log";
        const fs::path uninstall_log = known_folder(KnownFolder::ProgramFiles) / L"Quarvel-uninstall.log";
        ASSERT_TRUE(start_detached({utf8(program_folder / L"unins000.exe"), "/SILENT", "/LOG=" + utf8(asked_log)}).ok);
        EXPECT_TRUE(wait_for([&] { return read_log(uninstall_log).find("Removed Quarvel") != std::string::npos; }))
            << read_log(uninstall_log);
        EXPECT_FALSE(fs::exists(asked_log));
        EXPECT_FALSE(fs::exists(kept_log));
        EXPECT_FALSE(fs::exists(installed_mark));
        EXPECT_TRUE(wait_for([&] { return !fs::exists(program_folder / L"unins000.exe"); }));
        EXPECT_FALSE(fs::exists(program));
        EXPECT_FALSE(fs::exists(program_folder / L"assets"));
        EXPECT_EQ(read_file(program_folder / L"drivers" / L"nvidia" / L"setup.exe"), "MZ driver");
        EXPECT_FALSE(reg_key_exists(Hive::HKLM, UNINSTALL_KEY));
    }
}

}  // namespace
}  // namespace quarvel::platform
