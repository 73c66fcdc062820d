#include "platform/file_lock.h"

#include <windows.h>

namespace quarvel::platform {

namespace {

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// The C runtime's stat gives whole seconds; the file system keeps 100 ns.
std::optional<FileVersion> file_version(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    const auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    return FileVersion{0, join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime),
                       join(data.nFileSizeHigh, data.nFileSizeLow)};
}

// The lock belongs to the handle, so two holders in one process exclude each other
// as two processes do. Sharing every access keeps the lock file itself out of the way;
// a link planted at its name is opened itself, never followed.
FileLock::FileLock(const std::filesystem::path& lock_file) {
    const HANDLE file = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    OVERLAPPED whole{};
    held_ = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != FALSE;
}

FileLock::~FileLock() {
    if (handle_ == -1) return;
    if (held_) {
        OVERLAPPED whole{};
        UnlockFileEx(as_handle(handle_), 0, MAXDWORD, MAXDWORD, &whole);
    }
    CloseHandle(as_handle(handle_));
}

}  // namespace quarvel::platform
