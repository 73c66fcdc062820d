#include "platform/win/system_error.h"

#include <windows.h>

#include "platform/text.h"
#include "platform/win/wide.h"

namespace quarvel::platform {

std::string system_error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) text = trim(narrow(std::wstring_view(buffer, length)));
    if (buffer) LocalFree(buffer);
    if (text.empty()) text = "Error " + std::to_string(code) + ".";
    return text;
}

std::string last_error_text() { return system_error_text(GetLastError()); }

}  // namespace quarvel::platform
