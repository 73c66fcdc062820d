#include "platform/win/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/win/wide.h"

namespace quarvel::platform {
namespace {

struct Quoting {
    std::string argument;
    std::string quoted;
};

TEST(QuoteArgument, WritesWhatTheRuntimeReadsBack) {
    const Quoting cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {"C:\\folder\\", "C:\\folder\\"},                      // bare: backslashes stand for themselves
        {"C:\\my folder\\", "\"C:\\my folder\\\\\""},          // before the closing quote they double
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                    // before a quote: 2n+1
        {"\\\\server\\share", "\\\\server\\share"},
        {"-Command Get-Item 'x'", "\"-Command Get-Item 'x'\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_argument(c.argument), c.quoted) << c.argument;
}

// The system's own parser of command lines follows the runtime's rules for
// everything after the program name.
TEST(BuildCommandLine, ParsesBackIntoTheSameArguments) {
    const Args args{"tool", "", "two words", "trailing\\", "space then trailing \\", "say \"hi\"", "\\\"", "\\\\\"\\\\",
                    "unicode \xC3\xBC\xE2\x82\xAC", "-x"};
    const std::wstring line = widen(build_command_line("C:\\Program Files\\Tool\\tool.exe", args));
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(narrow(parsed[i]));
    LocalFree(parsed);

    Args expected = args;
    expected[0] = "C:\\Program Files\\Tool\\tool.exe";
    EXPECT_EQ(back, expected);
}

struct Resolution {
    std::string name;
    std::string path;
};

TEST(ResolveProgram, BareNamesAreSystemToolsAndPathsStayAsGiven) {
    const std::string system32 = "C:\\Windows\\system32";
    const Resolution cases[] = {
        {"powershell", "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {"PowerShell.EXE", "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {"cmd", "C:\\Windows\\system32\\cmd.exe"},
        {"netsh", "C:\\Windows\\system32\\netsh.exe"},
        {"cleanmgr.exe", "C:\\Windows\\system32\\cleanmgr.exe"},
        {"Ping.Exe", "C:\\Windows\\system32\\Ping.Exe"},
        {"nvidia-smi", "C:\\Windows\\system32\\nvidia-smi.exe"},
        {"C:\\Tools\\tool.exe", "C:\\Tools\\tool.exe"},
        {"tools\\tool", "tools\\tool"},
        {"./tool.exe", "./tool.exe"},
        {"D:tool.exe", "D:tool.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_program(c.name, system32), c.path) << c.name;
}

}  // namespace
}  // namespace quarvel::platform
