#include "platform/registry_values.h"

#include <algorithm>

namespace quarvel::platform {

namespace {
bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }
}  // namespace

std::string reg_value_problem(RegType type, const RegValue& value) {
    const auto* number = std::get_if<std::uint64_t>(&value);
    const auto* text = std::get_if<std::string>(&value);
    const auto* list = std::get_if<std::vector<std::string>>(&value);
    switch (type) {
        case RegType::Dword:
            if (!number) return "A DWORD value must be a number.";
            if (*number > 0xFFFFFFFFu) return "The number does not fit in a DWORD value.";
            return "";
        case RegType::Qword: return number ? "" : "A QWORD value must be a number.";
        case RegType::Sz:
        case RegType::ExpandSz:
            if (!text) return "A text value must be text.";
            // A NUL inside would cut the text short when it is read back.
            return holds_nul(*text) ? "A text value cannot hold a NUL character." : "";
        case RegType::MultiSz:
            if (!list) return "A multi-string value must be a list of texts.";
            // An empty item would end the list there and lose the ones after it.
            if (std::any_of(list->begin(), list->end(),
                            [](const std::string& item) { return item.empty() || holds_nul(item); })) {
                return "A multi-string value cannot hold an empty text or a NUL character.";
            }
            return "";
        case RegType::Binary: return std::holds_alternative<Bytes>(value) ? "" : "A binary value must be bytes.";
    }
    return "Unknown registry value type.";
}

}  // namespace quarvel::platform
