#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace quarvel::platform {

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_ascii_space(text[begin])) ++begin;
    while (end > begin && is_ascii_space(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool contains_ignoring_case(std::string_view text, std::string_view needle) {
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           }) != text.end() || needle.empty();
}

namespace {
// Wide enough for the largest double written out in full with its decimals.
constexpr std::size_t NUMBER_TEXT_SIZE = 512;

std::string written(const char* text, std::to_chars_result result) {
    return result.ec == std::errc() ? std::string(text, static_cast<std::size_t>(result.ptr - text)) : std::string();
}
}  // namespace

std::string fixed_decimals(double value, int decimals) {
    char text[NUMBER_TEXT_SIZE];
    std::string fixed = written(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals));
    // Only more decimals than a double holds run out of room: then as few as tell it.
    return fixed.empty() ? plain_number(value) : fixed;
}

std::string plain_number(double value) {
    char text[NUMBER_TEXT_SIZE];
    return written(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed));
}

std::optional<double> parse_decimal(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string normalize_line_ends(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

}  // namespace quarvel::platform

namespace quarvel::platform {

std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace quarvel::platform
