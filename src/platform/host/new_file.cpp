#include "platform/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quarvel::platform {

namespace {

Result refused(const std::filesystem::path& file, int error) {
    return {false, "Could not write " + file.string() + ": " + std::generic_category().message(error) + "."};
}

}  // namespace

bool is_link(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

Result write_new_file(const std::filesystem::path& file, std::string_view text) {
    // The folder is opened without following a link, and the file created
    // relative to that very folder, so neither can be swapped in between.
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return refused(file, errno);
    const int fd = ::openat(folder, file.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const int open_error = errno;
    ::close(folder);
    if (fd < 0) return refused(file, open_error);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = ::write(fd, text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) {
            const int error = errno;
            ::close(fd);
            return refused(file, error);
        }
        written += static_cast<std::size_t>(step);
    }
    // Flushed before it is renamed into place, so a crash right after never
    // leaves the record's name on an empty file.
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    if (::close(fd) != 0 || !synced) return refused(file, synced ? errno : error);
    return {true, ""};
}

}  // namespace quarvel::platform
