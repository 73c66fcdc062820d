// Files on the simulated PC: the Windows folders are real folders under the
// machine's own, and entries marked in use cannot be removed, as on Windows.

#include "platform/sim/sim_parts.h"

namespace quarvel::platform::sim {

namespace fs = std::filesystem;

fs::path SimFiles::known_folder(KnownFolder folder) { return pc_.folder(folder); }

fs::path SimFiles::own_executable() { return pc_.folder(KnownFolder::ProgramFiles) / "Quarvel" / "Quarvel.exe"; }

Result SimFiles::atomic_replace(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) return {false, error.message()};
    return {true, ""};
}

TreeRemoval SimFiles::remove_tree(const fs::path& folder, bool remove_root) {
    TreeRemoval removal;
    // A link named as the root is never followed either: it goes itself, or stays.
    std::error_code error;
    if (remove_root) {
        remove_entry(folder, removal);
    } else if (!fs::is_symlink(fs::symlink_status(folder, error)) && !error) {
        remove_children(folder, removal);
    }
    return removal;
}

bool SimFiles::in_use(const fs::path& path) {
    std::lock_guard guard(pc_.mutex_);
    return pc_.in_use_.count(path.lexically_normal().string()) > 0;
}

bool SimFiles::remove_children(const fs::path& folder, TreeRemoval& removal) {
    std::error_code error;
    bool emptied = true;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!remove_entry(it->path(), removal)) emptied = false;
    }
    return emptied && !error;
}

bool SimFiles::remove_entry(const fs::path& path, TreeRemoval& removal) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error) return false;
    if (in_use(path)) {
        ++removal.skipped;
        return false;
    }
    // A folder that keeps an entry stays, and counts as skipped itself, as on Windows.
    if (fs::is_directory(status) && !remove_children(path, removal)) {
        ++removal.skipped;
        return false;
    }
    const std::uint64_t size = fs::is_regular_file(status) ? fs::file_size(path, error) : 0;
    if (!fs::remove(path, error) || error) {
        ++removal.skipped;
        return false;
    }
    removal.freed_bytes += size;
    ++removal.removed;
    return true;
}

fs::path SimPc::folder(KnownFolder folder) const {
    // The simulated user's home is the machine's folder itself, so the program's
    // own store lands in DIR/.quarvel; the Windows folders live beside it.
    const fs::path drive = dir_ / "C";
    switch (folder) {
        case KnownFolder::Home: return dir_;
        case KnownFolder::Temp: return drive / "Users" / "Player" / "AppData" / "Local" / "Temp";
        case KnownFolder::Downloads: return drive / "Users" / "Player" / "Downloads";
        case KnownFolder::Desktop: return drive / "Users" / "Player" / "Desktop";
        case KnownFolder::System32: return drive / "Windows" / "System32";
        case KnownFolder::ProgramData: return drive / "ProgramData";
        case KnownFolder::ProgramFiles: return drive / "Program Files";
    }
    return dir_;
}

fs::path SimPc::recycle_bin_folder() const { return dir_ / "C" / "$Recycle.Bin"; }

void SimPc::mark_in_use(const fs::path& path) {
    std::lock_guard guard(mutex_);
    in_use_.insert(path.lexically_normal().string());
}

}  // namespace quarvel::platform::sim
