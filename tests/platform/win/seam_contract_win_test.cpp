// The seam's contract on the real Win32 system (under Wine in these builds).

#include "../seam_contract.h"

#include <map>
#include <memory>
#include <sstream>

#include "folder_links.h"
#include "win_test_support.h"

namespace quarvel::platform::contract {
namespace {

using platform::testing::child_tool;
using platform::testing::process_gone;
using platform::testing::TempFolder;

class Win32Backend {
public:
    ~Win32Backend() {
        for (auto& [path, handle] : held_) CloseHandle(handle);
    }

    std::shared_ptr<System> system() { return make_native_system(); }

    std::filesystem::path folder() { return folders_.emplace_back(std::make_unique<TempFolder>())->path(); }

    // Windows and Wine can both make one: a test skipped for the lack of it fails here.
    bool make_folder_link(const std::filesystem::path& link, const std::filesystem::path& target) {
        const bool made = platform::testing::make_folder_link(link, target);
        EXPECT_TRUE(made) << "could not make a junction";
        return made;
    }

    // Open without sharing delete, as a program using the file would.
    void hold_open(const std::filesystem::path& file) {
        HANDLE handle =
            CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        held_[file] = handle;
    }
    void release(const std::filesystem::path& file) {
        if (auto held = held_.find(file); held != held_.end()) {
            CloseHandle(held->second);
            held_.erase(held);
        }
    }

    // It prints its own id and that of the sleeper it starts after `said`.
    Args outliving_tool(const std::string& said) {
        return {child_tool(), "--out", said + "\n", "--pid", "--spawn-sleeper", "60000", "--sleep", "60000"};
    }

    bool tool_tree_gone(const CommandOutput& output) {
        std::vector<DWORD> pids;
        std::istringstream words(output.out);
        for (std::string word; words >> word;) {
            if (word.find_first_not_of("0123456789") == std::string::npos) pids.push_back(std::stoul(word));
        }
        EXPECT_EQ(pids.size(), 2u) << output.out;
        return pids.size() == 2 && pids[1] != 0 && process_gone(pids[0]) && process_gone(pids[1]);
    }

private:
    std::vector<std::unique_ptr<TempFolder>> folders_;
    std::map<std::filesystem::path, HANDLE> held_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, SeamContract, Win32Backend);

}  // namespace
}  // namespace quarvel::platform::contract
