#pragma once

// Reading console-tool output left to right without backtracking: the output is
// as long as the tool makes it, and a recursive matcher (std::regex) runs out of
// stack on a few thousand bytes of it.

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/text.h"

namespace quarvel::platform {

constexpr bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// A letter, digit or underscore, as \w.
constexpr bool is_word_char(char c) { return is_ascii_alnum(c) || c == '_'; }

class TextScan {
public:
    explicit TextScan(std::string_view text, std::size_t at = 0) : text_(text), at_(at < text.size() ? at : text.size()) {}

    std::size_t position() const { return at_; }
    // Spaces, tabs and line ends, as \s.
    void skip_spaces();
    // Moves past `literal` when it comes next; otherwise stays.
    bool take(std::string_view literal);
    // The run of accepted characters that comes next (at most `most` of them).
    std::string_view take_while(bool (*accept)(char), std::size_t most = std::string_view::npos);

private:
    std::string_view text_;
    std::size_t at_;
};

// Tries `read` just after each place `label` occurs in `text`, in order, and
// gives the first reading it returns.
template <class Read>
auto first_reading_after(std::string_view text, std::string_view label, Read read) -> decltype(read(std::declval<TextScan&>())) {
    for (std::size_t at = text.find(label); at != std::string_view::npos; at = text.find(label, at + 1)) {
        TextScan scan(text, at + label.size());
        if (auto reading = read(scan)) return reading;
    }
    return {};
}

// Where the first GUID (8-4-4-4-12 hexadecimal digits) in `text` begins.
std::optional<std::size_t> find_guid(std::string_view text);
inline constexpr std::size_t GUID_LENGTH = 36;

}  // namespace quarvel::platform
