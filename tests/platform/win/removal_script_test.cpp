// The removal script run by the real command shell, from a temporary folder and
// for files whose names would break a script that held them in its text. No name
// holds a "!": Wine's shell, unlike Windows', reads one in a value again.

#include "platform/removal_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "win_test_support.h"

namespace quarvel::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// The real files, with the temporary folder moved.
class TempInFolder final : public testing::FilesOver {
public:
    TempInFolder(std::shared_ptr<Files> real, fs::path temp) : FilesOver(std::move(real)), temp_(std::move(temp)) {}
    fs::path known_folder(KnownFolder folder) override {
        return folder == KnownFolder::Temp ? temp_ : real_->known_folder(folder);
    }

private:
    fs::path temp_;
};

// Open without sharing deletion, as a running program holds its file.
HANDLE hold_as_running(const fs::path& file) {
    return CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// One run covers the rounds: the program closes after the first round or so and
// goes; a file that stays in use ends the rounds at their limit; a folder in the
// list and the files beside them stay; after the rounds the report is copied and,
// as its mark is there, the files kept for success go; the script goes last.
TEST(RemovalScriptUnderTheShell, DeletesItsFilesOnceFreedAndNothingElseThenItself) {
    TempFolder root;
    const fs::path temp = root / L"tmp & (x) 100%PATH% \u00e9";
    const fs::path program = temp / L"Quarvel %QV_FILE_2% & (old) \u00fc.exe";
    const fs::path in_use = temp / L"busy %QV_FILE_1%.exe";
    const fs::path folder = temp / L"Quarvel";
    fs::create_directories(folder);
    for (const fs::path& file : {program, in_use, folder / L"Quarvel.exe", temp / L"Quarvel.exe"}) write_file(file, "MZ");
    const fs::path report = root / L"Program Files" / L"Quarvel-update.log";
    const fs::path mark = root / L"Program Files" / L"Quarvel-update.done";
    const fs::path old_copy = temp / L"Downloads & (1)" / L"Quarvel %QV_REPORT%.exe";
    fs::create_directories(old_copy.parent_path());
    fs::create_directories(report.parent_path());
    write_file(report, std::string("\xFF\xFEl\0o\0g\0", 8));
    write_file(mark, "2.1");
    write_file(old_copy, "MZ");
    auto system = make_native_system();
    system->files = std::make_shared<TempInFolder>(system->files, temp);
    ScopedSystem guard(system);

    HANDLE running = hold_as_running(program);
    HANDLE busy = hold_as_running(in_use);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    const RemovalScript script{
        .name = "quarvel_cleanup_test.bat",
        .files = {program, in_use, folder},
        .rounds = 3,
        .pause = std::chrono::seconds(1),
        .outcome = RemovalScript::Outcome{.report = report,
                                          .report_copy = temp / L"Quarvel-update.log",
                                          .success_mark = mark,
                                          .on_success = {old_copy, folder}}};
    ASSERT_EQ(start_removal_script(script), (Result{true, ""}));
    const fs::path script_file = temp / L"quarvel_cleanup_test.bat";
    EXPECT_TRUE(fs::exists(script_file));

    // The program takes a moment to close, as ours does after the hand-off.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    CloseHandle(running);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fs::exists(script_file) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    CloseHandle(busy);

    EXPECT_FALSE(fs::exists(script_file)) << "the script deletes itself after its last round";
    EXPECT_FALSE(fs::exists(program));
    EXPECT_TRUE(fs::exists(in_use));
    EXPECT_TRUE(fs::exists(folder / L"Quarvel.exe")) << "a folder is never emptied";
    EXPECT_TRUE(fs::exists(temp / L"Quarvel.exe"));
    EXPECT_EQ(testing::read_file(temp / L"Quarvel-update.log"), testing::read_file(report));
    EXPECT_FALSE(fs::exists(old_copy));
}

}  // namespace
}  // namespace quarvel::platform
