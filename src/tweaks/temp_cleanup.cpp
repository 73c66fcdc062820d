#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::tweaks {

namespace fs = std::filesystem;

namespace {

std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
    return text;
}

}  // namespace

// Works entry by entry directly in the temporary folder: a file adds its size to the
// total, a folder goes with its content but adds nothing, and an entry that cannot be
// read or removed (in use, refused) is skipped. The removal never follows a junction
// or symbolic link: the link itself goes, whatever it points at stays.
Result clear_temp_files() {
    const fs::path temp = platform::known_folder(platform::KnownFolder::Temp);
    std::uint64_t freed = 0;
    std::size_t skipped = 0;

    std::error_code error;
    fs::directory_iterator entries(temp, error);
    if (!error) {
        for (const fs::directory_entry& entry : entries) {
            std::error_code entry_error;
            const fs::file_status status = entry.symlink_status(entry_error);
            std::uint64_t size = 0;
            if (!entry_error && fs::is_regular_file(status)) size = entry.file_size(entry_error);
            if (entry_error) {
                ++skipped;
                continue;
            }
            platform::TreeRemoval removal = platform::remove_tree(entry.path(), true);
            if (removal.skipped > 0 || fs::exists(fs::symlink_status(entry.path(), entry_error))) {
                ++skipped;
                continue;
            }
            freed += size;
        }
    }

    std::string message = "Freed " + megabytes(freed) + " MB";
    if (skipped > 0) message += " (" + std::to_string(skipped) + " files in use, skipped)";
    return {true, message};
}

}  // namespace quarvel::tweaks
