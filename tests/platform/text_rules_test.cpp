// The text rules every command result goes through, and the one way outside text
// enters a PowerShell script.

#include <gtest/gtest.h>

#include <locale>

#include "platform/platform.h"
#include "platform/text.h"
#include "platform/text_scan.h"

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

TEST(AsciiCase, FoldsOnlyAsciiLettersAndLeavesEveryOtherByte) {
    const struct {
        std::string input;
        std::string lower;
        std::string upper;
    } cases[] = {
        {"SC.EXE /Query", "sc.exe /query", "SC.EXE /QUERY"},
        {"Ii\xC4\xB0\xC4\xB1", "ii\xC4\xB0\xC4\xB1", "II\xC4\xB0\xC4\xB1"},  // no Turkish rules, whatever the locale
        {"\xC3\x89t\xC3\xA9 \xC3\x9F", "\xC3\x89t\xC3\xA9 \xC3\x9F", "\xC3\x89T\xC3\xA9 \xC3\x9F"},
        {"0-9_[]@`{}", "0-9_[]@`{}", "0-9_[]@`{}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ascii_lower(c.input), c.lower) << c.input;
        EXPECT_EQ(ascii_upper(c.input), c.upper) << c.input;
    }
}

TEST(AsciiCase, ComparesAndSearchesWithoutCase) {
    EXPECT_TRUE(equals_ignoring_case("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(equals_ignoring_case("Location", "Locations"));
    EXPECT_FALSE(equals_ignoring_case("\xC3\x89", "\xC3\xA9")) << "É and é differ outside ASCII";
    EXPECT_TRUE(contains_ignoring_case("Speeds up SSD drives", "ssd"));
    EXPECT_TRUE(contains_ignoring_case("anything", ""));
    EXPECT_TRUE(contains_ignoring_case("", ""));
    EXPECT_FALSE(contains_ignoring_case("DNS", "dns cache"));
}

TEST(AsciiClasses, KnowOnlyAsciiCharacters) {
    for (char c : std::string("09")) EXPECT_TRUE(is_ascii_digit(c) && is_ascii_alnum(c)) << c;
    for (char c : std::string("azAZ")) EXPECT_TRUE(is_ascii_alpha(c) && !is_ascii_digit(c)) << c;
    for (char c : std::string(" \t\r\n\v\f")) EXPECT_TRUE(is_ascii_space(c)) << int(c);
    for (char c : std::string("\xC2\xA0\xB2\xE9/:@[`{")) {
        EXPECT_FALSE(is_ascii_alnum(c) || is_ascii_space(c)) << int(static_cast<unsigned char>(c));
    }
}

// A locale whose numbers use a decimal comma, as many users' do.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(Numbers, AlwaysWithADecimalPointWhateverTheLocale) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {plain_number(1.5), "1.5"},
        {plain_number(10), "10"},
        {plain_number(0.25), "0.25"},
        {plain_number(0.0025), "0.0025"},
        {plain_number(1e20), "100000000000000000000"},
        {fixed_decimals(3, 1), "3.0"},
        {fixed_decimals(3.14159, 2), "3.14"},
        {fixed_decimals(1e6, 0), "1000000"},
        {fixed_decimals(1.5, 600), plain_number(1.5)},  // more decimals than fit: as few as tell it
    };
    std::locale::global(previous);
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Numbers, ReadBackWithADecimalPointOnly) {
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    const struct {
        std::string text;
        std::optional<double> expected;
    } cases[] = {
        {"12.3", 12.3}, {"0", 0.0}, {"-4", -4.0}, {plain_number(0.0025), 0.0025},
        {"12,3", std::nullopt}, {"", std::nullopt}, {"1.5 GB", std::nullopt}, {" 1", std::nullopt},
    };
    std::locale::global(previous);
    for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.text), c.expected) << '"' << c.text << '"';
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

namespace quarvel::platform {
namespace {

TEST(TextScan, FindsTheFirstWholeGuid) {
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        {"GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)", 6},
        {"x381B4222-F694-41F0-9685-FF5BB260DF2E", 1},
        {"381b4222-f694-41f0-9685-ff5bb260df2", std::nullopt},
        {"381b4222f694-41f0-9685-ff5bb260df2e", std::nullopt},
        {"0381b4222-f694-41f0-9685-ff5bb260df2e", 1},
        {"", std::nullopt},
    };
    for (const auto& [text, at] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(find_guid(text), at);
    }
}

TEST(TextScan, ReadsAfterTheFirstLabelThatIsFollowedByAReading) {
    const auto hex_after_label = [](std::string_view text) {
        return first_reading_after(text, "Index:", [](TextScan& scan) {
            std::optional<std::string_view> hex;
            scan.skip_spaces();
            if (scan.take("0x")) {
                if (const auto found = scan.take_while(is_hex_digit); !found.empty()) hex = found;
            }
            return hex;
        });
    };
    EXPECT_EQ(hex_after_label("Index: none\nIndex:\t 0x00000064\nIndex: 0x1"), "00000064");
    EXPECT_EQ(hex_after_label("Index: 0x"), std::nullopt);
    EXPECT_EQ(hex_after_label("Index:" + std::string(1 << 20, ' ') + "0xff"), "ff");
}

}  // namespace
}  // namespace quarvel::platform
