// The shell on the simulated PC: what was opened is recorded; a web address goes
// to the opener a test or the sign-in provider set, as a browser would take it.

#include "platform/sim/sim_parts.h"

namespace quarvel::platform::sim {

Result SimShell::open_url(const std::string& url) {
    std::function<Result(const std::string&)> opener;
    {
        std::lock_guard guard(pc_.mutex_);
        pc_.shell_calls_.push_back({"open_url", url});
        opener = pc_.url_opener_;
    }
    // The opener may talk to servers of this process: never call it under the lock.
    return opener ? opener(url) : Result{true, ""};
}

Result SimShell::open_path(const std::filesystem::path& path) { return record("open_path", path); }

Result SimShell::show_in_folder(const std::filesystem::path& path) { return record("show_in_folder", path); }

Result SimShell::empty_recycle_bin() {
    record("empty_recycle_bin", "");
    // Like the real call: whatever cannot go stays, and nothing is reported.
    pc_.files_->remove_tree(pc_.recycle_bin_folder(), false);
    return {true, ""};
}

Result SimShell::record(const char* verb, const std::filesystem::path& path) {
    std::lock_guard guard(pc_.mutex_);
    pc_.shell_calls_.push_back({verb, path.string()});
    return {true, ""};
}

std::vector<ShellCall> SimPc::shell_calls() {
    std::lock_guard guard(mutex_);
    return shell_calls_;
}

void SimPc::set_url_opener(std::function<Result(const std::string&)> opener) {
    std::lock_guard guard(mutex_);
    url_opener_ = std::move(opener);
}

}  // namespace quarvel::platform::sim
