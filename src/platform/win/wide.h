#pragma once

// Text crosses the Win32 boundary here: the program's UTF-8 on one side, the
// system's UTF-16 (or a console's code page) on the other.

#include <string>
#include <string_view>

namespace quarvel::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// Bytes a console program wrote in `code_page` (CP_OEMCP for console pipes), as
// UTF-8. Bytes that do not decode become the replacement character.
std::string from_code_page(std::string_view bytes, unsigned code_page);

}  // namespace quarvel::platform
