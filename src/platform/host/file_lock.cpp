#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quarvel::platform {

// A rename over the file gives it the new file's inode, so even two versions
// written within one clock tick differ.
std::optional<FileVersion> file_version(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    const auto nanoseconds = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1'000'000'000u +
                             static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
    return FileVersion{static_cast<std::uint64_t>(status.st_ino), nanoseconds,
                       static_cast<std::uint64_t>(status.st_size)};
}

// flock() belongs to the open file, so two holders in one process exclude each
// other as two processes do. A link planted at the lock file's name is refused.
FileLock::FileLock(const std::filesystem::path& lock_file) {
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    handle_ = fd;
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    held_ = locked == 0;
}

// Closing the file lets the lock go.
FileLock::~FileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace quarvel::platform
