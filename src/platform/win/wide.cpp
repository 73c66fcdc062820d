#include "platform/win/wide.h"

#include <windows.h>

#include <climits>

namespace quarvel::platform {

namespace {

// The conversion functions count in int; nothing the program converts comes near
// that, so a longer text is cut rather than refused.
int checked_length(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

std::wstring to_utf16(std::string_view bytes, UINT code_page) {
    if (bytes.empty()) return {};
    const int length = checked_length(bytes.size());
    const int needed = MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), length, wide.data(), needed);
    return wide;
}

}  // namespace

std::wstring widen(std::string_view utf8) { return to_utf16(utf8, CP_UTF8); }

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = checked_length(utf16.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

std::string from_code_page(std::string_view bytes, unsigned code_page) {
    return narrow(to_utf16(bytes, code_page));
}

}  // namespace quarvel::platform
