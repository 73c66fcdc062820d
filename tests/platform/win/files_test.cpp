#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/native.h"
#include "platform/platform.h"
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

}  // namespace
}  // namespace quarvel::platform
