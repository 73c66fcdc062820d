#pragma once

// Folder links for the Win32 tests: a junction where the system makes one, else
// (under Wine) a Unix symbolic link, which Wine shows as a directory reparse point.

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/wide.h"

namespace quarvel::platform::testing {

// The mount-point layout of a reparse buffer, which the SDK keeps in a driver header.
struct MountPointBuffer {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    wchar_t paths[1];
};

// Makes `link` a junction to `target`, as mklink /J does.
inline bool make_mount_point(const std::filesystem::path& link, const std::filesystem::path& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
    const std::wstring print = std::filesystem::absolute(target).wstring();
    const std::size_t path_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<char> storage(offsetof(MountPointBuffer, paths) + path_bytes);
    auto* buffer = reinterpret_cast<MountPointBuffer*>(storage.data());
    buffer->tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer->data_length = static_cast<WORD>(8 + path_bytes);
    buffer->substitute_offset = 0;
    buffer->substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    buffer->print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
    buffer->print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
    std::memcpy(buffer->paths, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer->paths + substitute.size() + 1, print.c_str(), (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, storage.data(),
                                      static_cast<DWORD>(storage.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    if (!made) RemoveDirectoryW(link.c_str());
    return made;
}

// Wine cannot make reparse points, but it shows a Unix symbolic link to a folder
// as a directory reparse point, which is the case under test: the host's ln makes one.
inline bool make_wine_folder_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unix_name) return false;
    const auto unix_path = [&](const std::filesystem::path& path) {
        char* name = unix_name(std::filesystem::absolute(path).c_str());
        std::string text = name ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    };
    const std::string link_parent = unix_path(link.parent_path());
    const std::string target_path = unix_path(target);
    if (link_parent.empty() || target_path.empty()) return false;
    // Wine hands a Unix program its arguments split by the Windows rules.
    std::wstring line =
        widen("ln -s \"" + target_path + "\" \"" + link_parent + "/" + narrow(link.filename().wstring()) + "\"");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // A Unix program's handle cannot be waited for: watch for its work instead.
    for (int i = 0; i < 250 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

inline bool make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    return make_mount_point(link, target) || make_wine_folder_link(link, target);
}

}  // namespace quarvel::platform::testing
