// Files on the simulated PC: the Windows folders are real folders under the
// machine's own, and entries marked in use cannot be removed, as on Windows.

#include "platform/sim/sim_parts.h"

#include "platform/replace_patience.h"

namespace quarvel::platform::sim {

namespace fs = std::filesystem;

namespace {

// As Windows words a sharing violation.
constexpr const char* SHARING_VIOLATION =
    "The process cannot access the file because it is being used by another process.";

std::string held_key(const fs::path& path) { return path.lexically_normal().string(); }

}  // namespace

// Lets go of its file when it ends; it keeps the machine alive until then.
class SimHold final : public FileHold {
public:
    SimHold(std::shared_ptr<SimPc> pc, std::string key) : pc_(std::move(pc)), key_(std::move(key)) {}
    ~SimHold() override {
        std::lock_guard guard(pc_->mutex_);
        pc_->held_.erase(pc_->held_.find(key_));
    }

private:
    std::shared_ptr<SimPc> pc_;
    std::string key_;
};

fs::path SimFiles::known_folder(KnownFolder folder) { return pc_.folder(folder); }

fs::path SimFiles::own_executable() { return pc_.folder(KnownFolder::ProgramFiles) / "Quarvel" / "Quarvel.exe"; }

Result SimFiles::atomic_replace(const fs::path& from, const fs::path& to) {
    if (pc_.held(from) || pc_.held(to)) return {false, SHARING_VIOLATION};
    // The files are real: under Wine another process's reader may hold them a moment.
    return rename_with_patience(from, to);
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

HeldFile SimFiles::hold_file(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return {nullptr, fs::exists(file, error) ? "Access is denied." : "The system cannot find the file specified."};
    }
    std::lock_guard guard(pc_.mutex_);
    pc_.held_.insert(held_key(file));
    return {std::make_unique<SimHold>(pc_.shared_from_this(), held_key(file)), ""};
}

bool SimFiles::in_use(const fs::path& path) {
    std::lock_guard guard(pc_.mutex_);
    return pc_.in_use_.count(held_key(path)) > 0 || pc_.held_.count(held_key(path)) > 0;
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
    in_use_.insert(held_key(path));
}

bool SimPc::held(const fs::path& path) {
    std::lock_guard guard(mutex_);
    return held_.count(held_key(path)) > 0;
}

}  // namespace quarvel::platform::sim
