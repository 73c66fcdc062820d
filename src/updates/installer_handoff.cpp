#include "updates/installer_handoff.h"

#include <fstream>

#include "app/product.h"
#include "app/startup.h"
#include "platform/crypto.h"
#include "platform/platform.h"
#include "platform/process_stats.h"
#include "platform/removal_script.h"
#include "platform/text.h"

namespace quarvel::updates {

namespace {

namespace fs = std::filesystem;

// A file kept from downloads in the temporary folder moves to where the user
// looks for downloads, under a name of its own there.
std::optional<fs::path> keep_in_downloads(const fs::path& file) {
    const fs::path target = unique_path(downloads_folder(), DOWNLOAD_NAME);
    if (platform::atomic_replace(file, target).ok) return target;
    // Another volume: copy, then drop the temporary one.
    std::error_code error;
    fs::copy_file(file, target, fs::copy_options::none, error);
    if (error) return std::nullopt;
    fs::remove(file, error);
    return target;
}

std::string expected_digest(const UpdateRecord& record) { return platform::ascii_lower(platform::trim(record.sha256)); }

// The SHA-256 of the file as it is on disk now, as lower-case hex; "" when unreadable.
std::string file_digest(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    auto digest = platform::sha256_stream();
    if (!in || !digest) return "";
    std::string piece(262'144, '\0');
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        digest->update(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) return "";
    return platform::to_hex(digest->finish());
}

std::string unverified_reason(const UpdateRecord& record) {
    if (!config::update_publisher().empty()) {
        return platform::trim(record.sha256).empty()
                   ? "the site gave no checksum for it and it is not signed by " + config::update_publisher()
                   : "its checksum did not match and it is not signed by " + config::update_publisher();
    }
    return "the site gave no checksum to verify it against";
}

}  // namespace

fs::path installer_log() {
    return platform::known_folder(platform::KnownFolder::Temp) / platform::utf8_path(INSTALLER_LOG_NAME);
}

fs::path installer_kept_log() {
    return platform::known_folder(platform::KnownFolder::ProgramFiles) / platform::utf8_path(INSTALLER_LOG_NAME);
}

fs::path installed_mark() {
    return platform::known_folder(platform::KnownFolder::ProgramFiles) / platform::utf8_path(INSTALLED_MARK_NAME);
}

std::string installer_arguments(const std::optional<fs::path>& old_exe) {
    std::string arguments = "/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /LOG=\"" +
                            platform::path_utf8(installer_log()) + "\"";
    if (old_exe) arguments += " /OldExe=\"" + platform::path_utf8(*old_exe) + "\"";
    return arguments;
}

std::optional<fs::path> old_copy_to_delete() {
    if (keep_old_copy()) return std::nullopt;
    const fs::path exe = platform::own_executable();
    std::error_code error;
    if (fs::exists(exe.parent_path() / platform::utf8_path(UNINSTALLER_NAME), error)) return std::nullopt;
    return exe;
}

bool launch_installer(const fs::path& installer, const std::optional<fs::path>& old_exe) {
    const auto started = app::with_fresh_start_environment([&] {
        return platform::start_elevated(platform::path_utf8(installer), installer_arguments(old_exe), 1);
    });
    return started.started;
}

// The script has the user's standard rights, so the copy it starts again asks for
// administrator rights as any start does.
platform::Result schedule_cleanup(const fs::path& installer, const std::optional<fs::path>& old_exe) {
    platform::RemovalScript script;
    script.name = "quarvel_cleanup_" + std::to_string(platform::current_process_id()) + ".bat";
    script.files = {installer};
    script.outcome = platform::RemovalScript::Outcome{
        .report = installer_kept_log(),
        .report_copy = installer_log(),
        .success_mark = installed_mark(),
        .on_success = old_exe ? std::vector{*old_exe} : std::vector<fs::path>{},
    };
    script.restart = platform::own_executable();
    // A log of an earlier update would pass for this one's if the copy failed.
    std::error_code ignored;
    fs::remove(installer_log(), ignored);
    return app::with_fresh_start_environment([&] { return platform::start_removal_script(script); });
}

bool signed_by_publisher(const fs::path& file) {
    const std::string publisher = config::update_publisher();
    if (publisher.empty()) return false;
    const auto signer = platform::code_signer(file);
    return signer && *signer == publisher;
}

UpdateRun run_update(const UpdateRecord& record, bool install, const std::function<void(int percent)>& progress,
                     std::stop_token stop) {
    UpdateRun run;
    const Download download =
        download_installer(record, progress, install ? std::nullopt : std::optional(downloads_folder()), stop);
    if (!download.path) {
        run.ending = download.cancelled ? UpdateRun::Ending::Cancelled : UpdateRun::Ending::Failed;
        run.reason = download.reason;
        return run;
    }
    run.path = *download.path;
    if (!install) {
        run.ending = UpdateRun::Ending::Saved;
        return run;
    }
    // Held from before the check that counts until the installer has started, so
    // the file that starts is the file that was checked.
    platform::HeldFile held = platform::hold_file(run.path);
    if (!held) {
        run.reason = "the installer could not be protected from changes (" + held.error + ").";
        return run;
    }
    const bool checksum_holds = download.checksum_matched && file_digest(run.path) == expected_digest(record);
    if (!checksum_holds && !signed_by_publisher(run.path)) {
        held.hold.reset();
        run.ending = UpdateRun::Ending::Unverified;
        run.reason = unverified_reason(record);
        if (const auto kept = keep_in_downloads(run.path)) run.path = *kept;
        return run;
    }
    const auto old_exe = old_copy_to_delete();
    const bool started = launch_installer(run.path, old_exe);
    held.hold.reset();
    if (!started) {
        run.ending = UpdateRun::Ending::NotStarted;
        run.reason = "the installer was not started.";
        return run;
    }
    // Any failure leaves at worst the installer behind, which the next start's
    // clean-up removes, and the old copy, which the user may delete.
    schedule_cleanup(run.path, old_exe);
    run.ending = UpdateRun::Ending::Started;
    return run;
}

}  // namespace quarvel::updates
