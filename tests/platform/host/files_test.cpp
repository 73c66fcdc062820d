// Known folders and file operations of the host System.

#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_test_support.h"
#include "platform/platform.h"

namespace quarvel::platform {
namespace {

namespace fs = std::filesystem;
using host_test::read_file;
using host_test::TempFolder;
using host_test::write_file;
using ::testing::HasSubstr;

class HostFilesTest : public ::testing::Test {
protected:
    ScopedSystem guard_{make_native_system()};
    TempFolder temp_;
};

// ---------------------------------------------------------------- remove_tree

// root/ holds two files, a sub-folder and a link to a folder outside it.
class RemoveTreeTest : public HostFilesTest {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "sub");
        fs::create_directories(outside_);
        write_file(root_ / "a.txt", std::string(10, 'a'));
        write_file(root_ / "sub" / "b.bin", std::string(100, 'b'));
        write_file(outside_ / "keep.txt", "keep");
        fs::create_directory_symlink(outside_, root_ / "sub" / "outside_link");
        fs::create_symlink(outside_ / "keep.txt", root_ / "file_link");
    }

    const fs::path root_ = temp_ / "root";
    const fs::path outside_ = temp_ / "outside";
};

TEST_F(RemoveTreeTest, ClearsTheFolderWithoutFollowingLinks) {
    const TreeRemoval removal = remove_tree(root_, false);

    EXPECT_TRUE(fs::is_directory(root_));
    EXPECT_TRUE(fs::is_empty(root_));
    EXPECT_EQ(read_file(outside_ / "keep.txt"), "keep");
    EXPECT_EQ(removal.freed_bytes, 110u);
    EXPECT_EQ(removal.removed, 5u);  // two files, the sub-folder, two links
    EXPECT_EQ(removal.skipped, 0u);
}

TEST_F(RemoveTreeTest, RemovesTheRootWhenAsked) {
    const TreeRemoval removal = remove_tree(root_ / "", true);

    EXPECT_FALSE(fs::exists(fs::symlink_status(root_)));
    EXPECT_EQ(read_file(outside_ / "keep.txt"), "keep");
    EXPECT_EQ(removal.removed, 6u);
}

TEST_F(RemoveTreeTest, ARootThatIsALinkIsNeverEntered) {
    const fs::path root_link = temp_ / "root_link";
    fs::create_directory_symlink(outside_, root_link);

    remove_tree(root_link, false);
    EXPECT_EQ(read_file(outside_ / "keep.txt"), "keep");

    const TreeRemoval removal = remove_tree(root_link, true);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_link)));
    EXPECT_EQ(read_file(outside_ / "keep.txt"), "keep");
    EXPECT_EQ(removal.removed, 1u);
}

TEST_F(RemoveTreeTest, CountsWhatItCouldNotRemoveAndGoesOn) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may remove anything";
    const fs::path locked = root_ / "locked";
    fs::create_directory(locked);
    write_file(locked / "stays.txt", "x");
    ::chmod(locked.c_str(), 0555);

    const TreeRemoval removal = remove_tree(root_, false);
    ::chmod(locked.c_str(), 0755);

    EXPECT_TRUE(fs::exists(locked / "stays.txt"));
    EXPECT_FALSE(fs::exists(root_ / "a.txt"));
    EXPECT_EQ(removal.skipped, 1u);  // the file; its folder stays only because of it
}

TEST_F(HostFilesTest, RemovingAMissingFolderDoesNothing) {
    const TreeRemoval removal = remove_tree(temp_ / "missing", true);
    EXPECT_EQ(removal.removed, 0u);
    EXPECT_EQ(removal.skipped, 0u);
}

// ---------------------------------------------------------------- atomic_replace

TEST_F(HostFilesTest, AtomicReplaceMovesOverAnExistingFile) {
    write_file(temp_ / "new", "new text");
    write_file(temp_ / "old", "old text");

    EXPECT_EQ(atomic_replace(temp_ / "new", temp_ / "old"), (Result{true, ""}));
    EXPECT_EQ(read_file(temp_ / "old"), "new text");
    EXPECT_FALSE(fs::exists(temp_ / "new"));
}

TEST_F(HostFilesTest, AtomicReplaceFailureNamesTheTargetAndTheReason) {
    write_file(temp_ / "old", "old text");
    const Result result = atomic_replace(temp_ / "missing", temp_ / "old");
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.message, HasSubstr((temp_ / "old").string()));
    EXPECT_THAT(result.message, HasSubstr("No such file or directory"));
    EXPECT_EQ(read_file(temp_ / "old"), "old text");
}

// ---------------------------------------------------------------- known folders

// Sets or clears HOME for the lifetime of the guard.
class HomeVariable {
public:
    explicit HomeVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        value ? ::setenv("HOME", value->c_str(), 1) : ::unsetenv("HOME");
    }
    ~HomeVariable() { old_ ? ::setenv("HOME", old_->c_str(), 1) : ::unsetenv("HOME"); }

private:
    std::optional<std::string> old_;
};

TEST_F(HostFilesTest, KnownFoldersFollowHome) {
    const HomeVariable home(temp_.path().string());
    EXPECT_EQ(home_dir(), temp_.path());
    EXPECT_EQ(known_folder(KnownFolder::Downloads), temp_.path() / "Downloads");
    EXPECT_EQ(known_folder(KnownFolder::Desktop), temp_.path() / "Desktop");
    EXPECT_TRUE(fs::is_directory(known_folder(KnownFolder::Temp)));
    for (KnownFolder windows_folder : {KnownFolder::System32, KnownFolder::ProgramData, KnownFolder::ProgramFiles}) {
        EXPECT_TRUE(known_folder(windows_folder).empty());
    }
}

TEST_F(HostFilesTest, HomeFallsBackToTheAccountDatabase) {
    const HomeVariable home(std::nullopt);
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(home_dir(), fs::path(account->pw_dir));
}

TEST_F(HostFilesTest, OwnExecutableIsThisTestProgram) {
    EXPECT_EQ(own_executable().filename(), "test_platform_host");
    EXPECT_EQ(line_end(), "\n");
}

}  // namespace
}  // namespace quarvel::platform
