/*
 * Finds the assets folder at run time, asking the file system anew on each call, and builds the
 * logo's path from it.
 */
#include "shell/config.h"

#include <system_error>

#include <QCoreApplication>

namespace quarvel::config {

std::filesystem::path assets_dir() {
    if (QCoreApplication::instance() != nullptr) {
        std::filesystem::path beside_exe =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()) / ASSETS_FOLDER;
        // Keeps is_directory() from throwing; a failed check falls through to the source folder.
        std::error_code error;
        if (std::filesystem::is_directory(beside_exe, error)) return beside_exe;
    }
    return std::filesystem::path(QUARVEL_SOURCE_ASSETS);
}

std::filesystem::path logo_large_path() { return assets_dir() / LOGO_LARGE_FILE; }

}  // namespace quarvel::config
