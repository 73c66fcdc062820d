#pragma once

// An exclusive lock that other processes honour too, taken on a lock file of its
// own: processes that share a file hold it around each read-and-replace, so none
// writes over what another wrote in between.

#include <cstdint>
#include <filesystem>

namespace quarvel::platform {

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
