#include "platform/text_scan.h"

#include <utility>

namespace quarvel::platform {

void TextScan::skip_spaces() { take_while(is_ascii_space); }

bool TextScan::take(std::string_view literal) {
    if (text_.substr(at_, literal.size()) != literal) return false;
    at_ += literal.size();
    return true;
}

std::string_view TextScan::take_while(bool (*accept)(char), std::size_t most) {
    const std::size_t begin = at_;
    while (at_ < text_.size() && at_ - begin < most && accept(text_[at_])) ++at_;
    return text_.substr(begin, at_ - begin);
}

std::optional<std::size_t> find_guid(std::string_view text) {
    constexpr std::size_t GROUPS[] = {8, 4, 4, 4, 12};
    for (std::size_t at = text.find_first_of("0123456789abcdefABCDEF"); at != std::string_view::npos;
         at = text.find_first_of("0123456789abcdefABCDEF", at + 1)) {
        TextScan scan(text, at);
        bool whole = true;
        for (std::size_t group = 0; whole && group < std::size(GROUPS); ++group) {
            whole = (group == 0 || scan.take("-")) && scan.take_while(is_hex_digit, GROUPS[group]).size() == GROUPS[group];
        }
        if (whole) return at;
    }
    return std::nullopt;
}

}  // namespace quarvel::platform
