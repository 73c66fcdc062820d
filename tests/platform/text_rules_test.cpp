// The text rules every command result goes through, and the one way outside text
// enters a PowerShell script.

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::platform {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(Trim, RemovesAsciiWhiteSpaceAtBothEndsOnly) {
    const TextCase cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  two words  ", "two words"},
        {"\r\nline one\nline two\r\n", "line one\nline two"},
        {"\xC2\xA0kept\xC2\xA0", "\xC2\xA0kept\xC2\xA0"},  // a no-break space is not ASCII white space
    };
    for (const TextCase& c : cases) EXPECT_EQ(trim(c.input), c.expected) << '"' << c.input << '"';
}

TEST(NormalizeLineEnds, TurnsEveryLineEndIntoOneNewline) {
    const TextCase cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\r", "a\nb\n"},
        {"a\r\r\nb", "a\n\nb"},
        {"a\n\rb", "a\n\nb"},
        {"\r\n\r\n", "\n\n"},
        {"plain\n", "plain\n"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(normalize_line_ends(c.input), c.expected) << '"' << c.input << '"';
}

TEST(PsQuote, MakesASingleQuotedLiteralThatNoQuoteCharacterCanClose) {
    // PowerShell ends a single-quoted literal at the ASCII quote and at the four
    // typographic single quotes; each must be doubled to stay inside it.
    const TextCase cases[] = {
        {"", "''"},
        {"C:\\Games\\My Game", "'C:\\Games\\My Game'"},
        {"it's", "'it''s'"},
        {"\xE2\x80\x98left", "'\xE2\x80\x98\xE2\x80\x98left'"},
        {"right\xE2\x80\x99", "'right\xE2\x80\x99\xE2\x80\x99'"},
        {"low\xE2\x80\x9A", "'low\xE2\x80\x9A\xE2\x80\x9A'"},
        {"\xE2\x80\x9Breversed", "'\xE2\x80\x9B\xE2\x80\x9Breversed'"},
        {"'; Remove-Item C:\\ -Recurse; '", "'''; Remove-Item C:\\ -Recurse; '''"},
        {"$env:TEMP `n \"double\"", "'$env:TEMP `n \"double\"'"},
        {"\xE2\x80\x9C\xE2\x80\x9D", "'\xE2\x80\x9C\xE2\x80\x9D'"},  // typographic double quotes stay as they are
    };
    for (const TextCase& c : cases) EXPECT_EQ(ps_quote(c.input), c.expected) << '"' << c.input << '"';
}

}  // namespace
}  // namespace quarvel::platform
