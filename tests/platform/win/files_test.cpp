#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "folder_links.h"
#include "platform/native.h"
#include "platform/platform.h"
#include "win_test_support.h"

namespace quarvel::platform {
namespace {

using ::testing::EndsWith;
using testing::make_folder_link;
using testing::TempFolder;
using testing::write_file;

class Win32FilesTest : public ::testing::Test {
protected:
    ScopedSystem guard_{make_native_system()};
    Files& files_ = *current().files;
};

// A listing reads each entry as it is: a junction is a link, whatever it points to.
TEST_F(Win32FilesTest, ListingCallsAJunctionALinkAndSizesFilesWithoutOpeningThem) {
    TempFolder folder;
    const auto tree = folder / L"tree";
    std::filesystem::create_directories(tree / L"sub");
    std::filesystem::create_directories(folder / L"outside");
    write_file(tree / L"a.txt", "12345");
    ASSERT_TRUE(make_folder_link(tree / L"link", folder / L"outside")) << "could not make a junction";

    const auto entries = files_.list_folder(tree);
    ASSERT_TRUE(entries);
    std::map<std::wstring, FolderEntry> by_name;
    for (const FolderEntry& entry : *entries) by_name[entry.path.filename().wstring()] = entry;
    ASSERT_EQ(by_name.size(), 3u);
    EXPECT_EQ(by_name[L"a.txt"].kind, EntryKind::File);
    EXPECT_EQ(by_name[L"a.txt"].size, 5u);
    EXPECT_EQ(by_name[L"sub"].kind, EntryKind::Directory);
    EXPECT_EQ(by_name[L"link"].kind, EntryKind::Link);
    EXPECT_FALSE(files_.list_folder(folder / L"missing"));
}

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

}  // namespace
}  // namespace quarvel::platform
