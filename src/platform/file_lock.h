#pragma once

// An exclusive lock that other processes honour too, taken on a lock file of its
// own: processes that share a file hold it around each read-and-replace, so none
// writes over what another wrote in between; and how a process tells that the
// file changed since it last looked.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quarvel::platform {

// What tells one version of a file from the next, read without opening it: its
// write time at the file system's full precision, its size and, where the system
// has one, the identity of the file that a replacing rename changes. Only to be
// compared for equality; nothing when the file is not there.
using FileVersion = std::array<std::uint64_t, 3>;
std::optional<FileVersion> file_version(const std::filesystem::path& file);

class FileLock {
public:
    // Waits while another holder has the lock. A lock file that cannot be opened
    // (its folder is gone, or it is refused) gives no lock: held() is false, and
    // the caller goes on alone.
    explicit FileLock(const std::filesystem::path& lock_file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }

private:
    std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows
    bool held_ = false;
};

}  // namespace quarvel::platform
