#pragma once

// Getting the installer a release names onto this PC: the file names it is kept
// under, the download itself (streamed into a ".part" file, counted and hashed as
// it arrives, and given its final name only once every check passed), and the
// clean-up of installers left behind by earlier updates. Blocking; off the UI thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "updates/update_info.h"

namespace quarvel::updates {

inline constexpr std::string_view DOWNLOAD_NAME = "Quarvel-Setup.exe";
inline constexpr std::string_view TEMP_NAME_PREFIX = "Quarvel-Setup-";
inline constexpr std::string_view PARTIAL_SUFFIX = ".part";
inline constexpr int DOWNLOAD_ATTEMPTS = 3;
inline constexpr double DOWNLOAD_TIMEOUT_SECONDS = 20.0;
inline constexpr std::uint64_t SMALLEST_VALID_INSTALLER = 1'000'000;
inline constexpr std::chrono::seconds INSTALLER_KEEP_AGE{120};

// The record's url may be downloaded and names an installer.
bool can_download(const UpdateRecord& record);
// can_download, and running on Windows: the installer can take over.
bool can_self_update(const UpdateRecord& record);

// "Quarvel-Setup-<release key>.exe", the key kept to [A-Za-z0-9._-] so that no
// text from the site can reach outside the file's own name.
std::string temp_installer_name(const UpdateRecord& record);
// folder/name when free, else "<stem> (1)<suffix>", "<stem> (2)<suffix>", ... as browsers do.
std::filesystem::path unique_path(const std::filesystem::path& folder, std::string_view name);
// The user's Downloads folder when it is one, else the home folder.
std::filesystem::path downloads_folder();
// The size in megabytes with one decimal: "12.5 MB".
std::string megabytes(std::uint64_t bytes);

struct Download {
    std::optional<std::filesystem::path> path;  // the finished file; none on failure
    std::string reason;                          // why not, as "the download was incomplete (...)."
    // The file's digest matched the checksum the site published (none published: false).
    bool checksum_matched = false;
    bool cancelled = false;
};

// progress(percent) is called on the downloading thread each time the whole
// percentage changes, when the size is announced. Into the temporary folder
// without `folder` (replacing an earlier file of the same release), else under a
// unique name in `folder`. A stop request ends the transfer and removes the
// partial file.
Download download_installer(const UpdateRecord& record, const std::function<void(int percent)>& progress,
                            std::optional<std::filesystem::path> folder = std::nullopt, std::stop_token stop = {});

// Deletes every "Quarvel-Setup-*.exe" in the temporary folder older than max_age
// (a fresh one may still be running); the number deleted. Errors skip the file.
int cleanup_old_installers(std::chrono::seconds max_age = INSTALLER_KEEP_AGE);

}  // namespace quarvel::updates
