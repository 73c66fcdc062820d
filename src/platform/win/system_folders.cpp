#include "platform/win/system_folders.h"

#include <windows.h>

#include <string>

namespace quarvel::platform {

namespace {

// Both calls answer the length they need when the buffer is too small.
template <typename Query>
std::filesystem::path query_folder(Query query) {
    std::wstring buffer(MAX_PATH, L'\0');
    UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length >= buffer.size()) {
        buffer.resize(length);
        length = query(buffer.data(), static_cast<UINT>(buffer.size()));
    }
    if (length == 0 || length >= buffer.size()) return {};
    buffer.resize(length);
    return std::filesystem::path(buffer);
}

}  // namespace

std::filesystem::path system_directory() { return query_folder(GetSystemDirectoryW); }
std::filesystem::path windows_directory() { return query_folder(GetWindowsDirectoryW); }

}  // namespace quarvel::platform
