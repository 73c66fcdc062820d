#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::platform {

// Trims ASCII white space (space, tab, CR, LF, VT, FF) from both ends.
std::string trim(std::string_view text);

// CR LF and lone CR become LF.
std::string normalize_line_ends(std::string_view text);

// ASCII character classes and case, whatever the C locale: the names the program
// compares without case (registry keys, services, header names, tool words) are
// ASCII, and a byte of a UTF-8 sequence is never a letter, a digit or a space, so
// it passes through unchanged.
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
// Space, tab, CR, LF, VT and FF.
constexpr bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);
bool contains_ignoring_case(std::string_view text, std::string_view needle);

// Numbers as the program writes them in messages, always with a decimal point
// whatever the C locale: `decimals` places ("3.0" for 3 with one), or as few as
// tell the value exactly ("1.5", "10", "0.25").
std::string fixed_decimals(double value, int decimals);
std::string plain_number(double value);
// Such a number read back ("12.3", "-4"), whatever the locale; nothing unless the
// whole text is one.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace quarvel::platform

#include <filesystem>

namespace quarvel::platform {

// Paths and UTF-8 text: a std::string is UTF-8 everywhere in the program, while
// a narrow path on Windows would be read in the ANSI code page.
std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);

}  // namespace quarvel::platform
