// Known folders and file operations on a POSIX host.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/host/child_process.h"
#include "platform/native.h"

namespace quarvel::platform {

namespace {

namespace fs = std::filesystem;
using host::Fd;

fs::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

// Walks a tree through descriptors relative to each parent folder: entries are
// examined without following links and folders are opened with O_NOFOLLOW, so a
// link is only ever removed itself, even when a folder is swapped for a link while
// the walk runs.
class TreeRemover {
public:
    TreeRemoval result;

    // Removes the entry `name` of the open folder `parent`; true when it is gone.
    bool remove_entry(int parent, const char* name) {
        struct stat info {};
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return refused(errno);
        if (S_ISDIR(info.st_mode)) {
            Fd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder) return refused(errno);
            const bool emptied = empty_folder(std::move(folder));
            if (::unlinkat(parent, name, AT_REMOVEDIR) == 0) return removed(0);
            // A folder left only because something inside it stayed is not counted twice.
            return emptied ? refused(errno) : false;
        }
        if (::unlinkat(parent, name, 0) == 0) return removed(S_ISREG(info.st_mode) ? info.st_size : 0);
        return refused(errno);
    }

    // Removes everything inside the open folder; true when it is empty afterwards.
    bool empty_folder(Fd folder) {
        std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(folder.get()), ::closedir);
        if (!listing) return refused(errno);
        folder.release();
        // Read the names first: the walk changes the folder it would be reading.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        bool all_gone = true;
        for (const std::string& name : names) all_gone = remove_entry(::dirfd(listing.get()), name.c_str()) && all_gone;
        return all_gone;
    }

    // An entry that vanished on its own is gone too.
    bool refused(int error) {
        if (error == ENOENT) return true;
        ++result.skipped;
        return false;
    }

private:
    bool removed(off_t bytes) {
        ++result.removed;
        result.freed_bytes += static_cast<std::uint64_t>(bytes);
        return true;
    }
};

class HostFiles final : public Files {
public:
    fs::path known_folder(KnownFolder folder) override {
        switch (folder) {
            case KnownFolder::Home: return home_folder();
            case KnownFolder::Temp: {
                std::error_code error;
                fs::path temp = fs::temp_directory_path(error);
                return error ? fs::path("/tmp") : temp;
            }
            case KnownFolder::Downloads: return home_folder() / "Downloads";
            case KnownFolder::Desktop: return home_folder() / "Desktop";
            case KnownFolder::System32:
            case KnownFolder::ProgramData:
            case KnownFolder::ProgramFiles: return {};
        }
        return {};
    }

    fs::path own_executable() override {
        std::error_code error;
        fs::path self = fs::read_symlink("/proc/self/exe", error);
        return error ? fs::path() : self;
    }

    Result atomic_replace(const fs::path& from, const fs::path& to) override {
        if (::rename(from.c_str(), to.c_str()) == 0) return {true, ""};
        return {false, "Could not replace " + to.string() + ": " + std::generic_category().message(errno) + "."};
    }

    TreeRemoval remove_tree(const fs::path& folder, bool remove_root) override {
        TreeRemover remover;
        const fs::path root = folder.has_filename() ? folder : folder.parent_path();
        if (remove_root) {
            // The root is an entry of its parent, so a root that is a link goes as a link.
            const fs::path parent = root.has_parent_path() ? root.parent_path() : fs::path(".");
            Fd parent_folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!parent_folder) remover.refused(errno);
            else remover.remove_entry(parent_folder.get(), root.filename().c_str());
        } else {
            Fd root_folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!root_folder) remover.refused(errno);
            else remover.empty_folder(std::move(root_folder));
        }
        return remover.result;
    }

    // POSIX has no share modes: nothing keeps other programs from writing a file
    // another has open, so no hold is promised here.
    HeldFile hold_file(const fs::path&) override { return {nullptr, WINDOWS_ONLY}; }

    std::string_view line_end() override { return "\n"; }
};

}  // namespace

std::shared_ptr<Files> make_native_files() { return std::make_shared<HostFiles>(); }

}  // namespace quarvel::platform
