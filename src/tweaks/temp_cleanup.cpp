#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::tweaks {

namespace fs = std::filesystem;

namespace {

struct TempEntry {
    fs::path path;
    std::uint64_t size = 0;  // a plain file's; folders and links count nothing
};

std::vector<TempEntry> entries_of(const fs::path& folder) {
    std::vector<TempEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entry_error;
        TempEntry entry{it->path()};
        if (fs::is_regular_file(it->symlink_status(entry_error)) && !entry_error) {
            entry.size = it->file_size(entry_error);
            if (entry_error) entry.size = 0;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool still_there(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Always with a decimal point: the desktop app runs under the user's C locale,
// which would make printf write "3,3" on many systems.
std::string megabytes(std::uint64_t bytes) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(bytes) / 1048576.0,
                                   std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

}  // namespace

// Judged entry by entry directly in the temporary folder: a file that goes adds its
// size, a folder goes with its content but adds nothing, and an entry that is still
// there afterwards (in use, refused, a folder with something in use inside) is
// skipped. The folder comes from the seam, and the removal there never follows a
// junction or symbolic link: the link goes, whatever it points at stays.
Result clear_temp_files() {
    const fs::path temp = platform::known_folder(platform::KnownFolder::Temp);
    const std::vector<TempEntry> entries = entries_of(temp);
    if (!entries.empty()) platform::remove_tree(temp, false);

    std::uint64_t freed = 0;
    std::size_t skipped = 0;
    for (const TempEntry& entry : entries) {
        if (still_there(entry.path)) {
            ++skipped;
        } else {
            freed += entry.size;
        }
    }
    std::string message = "Freed " + megabytes(freed) + " MB";
    if (skipped > 0) message += " (" + std::to_string(skipped) + " files in use, skipped)";
    return {true, message};
}

}  // namespace quarvel::tweaks
