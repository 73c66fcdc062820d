#include <system_error>

#include "platform/system.h"

namespace quarvel::platform {

// Where the standard library's view of links is the system's own (POSIX), it
// serves; Windows reads the attributes itself, since a junction is no symbolic link
// to the library there.
std::optional<std::vector<FolderEntry>> Files::list_folder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<FolderEntry> entries;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        FolderEntry entry{it->path(), EntryKind::Other, 0};
        std::error_code entry_error;
        const fs::file_status status = it->symlink_status(entry_error);
        if (entry_error) continue;
        if (fs::is_symlink(status)) {
            entry.kind = EntryKind::Link;
        } else if (fs::is_directory(status)) {
            entry.kind = EntryKind::Directory;
        } else if (fs::is_regular_file(status)) {
            entry.kind = EntryKind::File;
            entry.size = it->file_size(entry_error);
            if (entry_error) continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace quarvel::platform
