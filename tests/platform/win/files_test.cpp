#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "folder_links.h"
#include "platform/native.h"
#include "platform/platform.h"
#include "platform/win/tree_removal.h"
#include "win_test_support.h"

namespace quarvel::platform {
namespace {

using ::testing::EndsWith;

class Win32FilesTest : public ::testing::Test {
protected:
    ScopedSystem guard_{make_native_system()};
    Files& files_ = *current().files;
};

TEST_F(Win32FilesTest, KnownFoldersAreAbsoluteAndExist) {
    for (KnownFolder which : {KnownFolder::Home, KnownFolder::Temp, KnownFolder::Desktop, KnownFolder::System32,
                              KnownFolder::ProgramData, KnownFolder::ProgramFiles}) {
        const auto path = files_.known_folder(which);
        EXPECT_TRUE(path.is_absolute()) << static_cast<int>(which) << " " << path;
        EXPECT_TRUE(std::filesystem::is_directory(path)) << static_cast<int>(which) << " " << path;
    }
    EXPECT_TRUE(files_.known_folder(KnownFolder::Downloads).is_absolute());
    EXPECT_TRUE(std::filesystem::exists(files_.known_folder(KnownFolder::System32) / L"cmd.exe"));
    EXPECT_EQ(home_dir(), files_.known_folder(KnownFolder::Home));
}

TEST_F(Win32FilesTest, OwnExecutableAndLineEnd) {
    EXPECT_THAT(testing::utf8(own_executable()), EndsWith("test_platform_win.exe"));
    EXPECT_EQ(line_end(), "\r\n");
    EXPECT_TRUE(is_windows());
}

// Another program swaps a folder of the tree for a link to a folder outside it
// after the removal has listed the tree and before it opens that folder: the
// removal never goes through the link, and what it points at keeps every file.
TEST_F(Win32FilesTest, AFolderSwappedForALinkAfterTheListingLeadsNowhere) {
    const testing::TempFolder temp;
    const auto tree = temp / L"tree";
    const auto outside = temp / L"outside";
    std::filesystem::create_directories(tree / L"sub");
    std::filesystem::create_directories(outside);
    testing::write_file(tree / L"sub" / L"inside.txt", "1234567");
    testing::write_file(outside / L"keep.txt", "precious");
    bool swapped = false;
    set_tree_listed_hook([&](const std::filesystem::path& folder) {
        if (swapped || folder != tree) return;
        swapped = MoveFileW((tree / L"sub").c_str(), (temp / L"moved").c_str()) &&
                  testing::make_folder_link(tree / L"sub", outside);
    });
    const TreeRemoval removal = files_.remove_tree(tree, true);
    set_tree_listed_hook({});

    ASSERT_TRUE(swapped) << "could not swap the folder for a link";
    EXPECT_EQ(testing::read_file(outside / L"keep.txt"), "precious");
    EXPECT_EQ(testing::read_file(temp / L"moved" / L"inside.txt"), "1234567");
    EXPECT_EQ(removal.freed_bytes, 0u);
}

// A scanner or indexer opens a file just written for a moment without sharing its
// deletion: a replace meanwhile waits for it to let go instead of failing the save.
TEST_F(Win32FilesTest, AReplaceWaitsForAFileThatIsHeldForAMoment) {
    const testing::TempFolder temp;
    testing::write_file(temp / L"applied.json", "old");
    testing::write_file(temp / L"applied.json.tmp", "new");
    HANDLE scanner = CreateFileW((temp / L"applied.json").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    std::thread lets_go([scanner] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // how long the scan holds it
        CloseHandle(scanner);
    });
    const Result replaced = files_.atomic_replace(temp / L"applied.json.tmp", temp / L"applied.json");
    lets_go.join();
    EXPECT_EQ(replaced, (Result{true, ""}));
    EXPECT_EQ(testing::read_file(temp / L"applied.json"), "new");
}

}  // namespace
}  // namespace quarvel::platform
