// Web addresses reach the shell only with a scheme the program knows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_parts.h"

namespace quarvel::platform {
namespace {

using fakes::FakeSystem;

TEST(ShellOpenUrl, OpensOnlyWebAndKnownLauncherAddresses) {
    const std::string accepted[] = {
        "https://discord.com/oauth2/authorize?client_id=1",
        "HTTP://EXAMPLE.COM/",
        "ms-settings:windowsupdate",
        "steam://rungameid/570",
        "nvidia-control-panel:",
        "ms-windows-store://pdp/?productid=9NF8H0H7WMLT",
        "radeonsoftware:",
    };
    const std::string refused[] = {
        "file:///C:/Windows/System32/cmd.exe",
        "javascript:alert(1)",
        "C:\\Windows\\System32\\calc.exe",
        "\\\\server\\share\\tool.exe",
        " https://example.com",
        "https://",
        "steam://",
        "nvidia-control-panel",
        "",
    };
    FakeSystem system;
    for (const std::string& url : accepted) EXPECT_TRUE(shell_open_url(url).ok) << url;
    for (const std::string& url : refused) EXPECT_FALSE(shell_open_url(url).ok) << url;
    EXPECT_THAT(system.shell->opened, ::testing::ElementsAreArray(accepted));
}

}  // namespace
}  // namespace quarvel::platform
