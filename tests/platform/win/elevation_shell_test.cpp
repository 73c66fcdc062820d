#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/native.h"
#include "platform/platform.h"
#include "win_test_support.h"

namespace quarvel::platform {
namespace {

using ::testing::StartsWith;
using testing::child_tool;
using testing::TempFolder;

class Win32ElevationShellTest : public ::testing::Test {
protected:
    ScopedSystem guard_{make_native_system()};
};

// Wine runs every program as an administrator; the refusals are the simulated PC's.
TEST_F(Win32ElevationShellTest, ElevatedStartWaitsForTheExitCodeWhenAsked) {
    EXPECT_TRUE(is_running_as_admin());

    const ElevatedStart waited = start_elevated(child_tool(), "--exit 9", 0, 30);
    EXPECT_TRUE(waited.started);
    EXPECT_EQ(waited.exit_code, 9);

    TempFolder folder;
    const ElevatedStart missing = start_elevated(testing::utf8(folder / L"missing.exe"), "", 0, 0);
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.exit_code.has_value());
}

TEST_F(Win32ElevationShellTest, OpeningSomethingThatIsNotThereIsDescribed) {
    TempFolder folder;
    const Result result = shell_open_path(folder / L"missing.txt");
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.message, StartsWith("Could not open "));
}

}  // namespace
}  // namespace quarvel::platform
