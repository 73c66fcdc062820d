#pragma once

// Handing the program over to a downloaded installer. An installer starts with
// administrator rights only when it is verified: its SHA-256 matched the checksum
// the site published, or it carries a valid code signature of the publisher this
// build names. Between that check and its start the file is held so that nothing
// can change it. An installer that cannot be verified is kept in the Downloads
// folder for the user to judge, never started. Blocking; off the UI thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/result.h"
#include "updates/installer_download.h"
#include "updates/update_info.h"

namespace quarvel::updates {

inline constexpr std::string_view INSTALLER_LOG_NAME = "Quarvel-update.log";
inline constexpr std::string_view UNINSTALLER_NAME = "unins000.exe";
// The installer has administrator rights, so it writes and deletes nothing by a
// path it is given: a path under the user's folders is one that any program of the
// user can redirect with a link. It keeps its log, and on success this mark, in the
// Program Files folder, where only administrators write; the clean-up, with the
// user's rights, copies the log where it was asked for and deletes the old copy.
inline constexpr std::string_view INSTALLED_MARK_NAME = "Quarvel-update.done";

// The log the installer is asked for: <temp>\Quarvel-update.log.
std::filesystem::path installer_log();
// Where the installer keeps that log, and its mark of a finished install.
std::filesystem::path installer_kept_log();
std::filesystem::path installed_mark();

// `/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /LOG="<temp>\Quarvel-update.log"`
// and ` /OldExe="<old_exe>"` when given.
std::string installer_arguments(const std::optional<std::filesystem::path>& old_exe);

// The loose copy to delete once the new version is in place (the clean-up does):
// none with --keep-old-copy, none for an installed copy (its uninstaller beside
// it: the installer replaces it in place), else the running executable.
std::optional<std::filesystem::path> old_copy_to_delete();

// Starts the installer elevated (the UAC prompt) as an independent instance;
// true when the shell accepted.
bool launch_installer(const std::filesystem::path& installer, const std::optional<std::filesystem::path>& old_exe);

// Starts the clean-up that runs once the installer has ended: it deletes the
// installer, copies the installer's log to installer_log(), deletes `old_exe` when
// the installer marked the update done, and starts this copy again if it is gone
// from the running programs (an update that failed left it closed).
platform::Result schedule_cleanup(const std::filesystem::path& installer,
                                  const std::optional<std::filesystem::path>& old_exe);

// Whether the file carries a valid code signature of this build's publisher (none named: never).
bool signed_by_publisher(const std::filesystem::path& file);

struct UpdateRun {
    enum class Ending {
        Failed,      // reason says why; nothing left behind
        Cancelled,
        Saved,       // downloaded into `path` for the user to run (no hand-off here)
        Unverified,  // kept in `path`, in Downloads, never started; reason says why
        NotStarted,  // verified, but the installer did not start
        Started,     // the installer runs: the program should end now
    };
    Ending ending = Ending::Failed;
    std::filesystem::path path;
    std::string reason;
};

// The whole update after the user accepted it: download, verify, and with
// `install` hand over to the installer.
UpdateRun run_update(const UpdateRecord& record, bool install, const std::function<void(int percent)>& progress,
                     std::stop_token stop = {});

}  // namespace quarvel::updates
