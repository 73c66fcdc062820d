// The Fix & Repair actions on the simulated PC.

#include <filesystem>
#include <fstream>

#include "sim_machine.h"
#include "tweaks/tweak_actions.h"

namespace quarvel::tweaks {
namespace {

namespace fs = std::filesystem;
using testing::SimMachine;

void write_file(const fs::path& path, std::uintmax_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
}

class ClearTempFiles : public ::testing::Test {
protected:
    std::shared_ptr<SimPc> pc = SimPc::create({.default_machine = false});
    platform::ScopedSystem guard{pc->system()};
    fs::path temp = pc->folder(platform::KnownFolder::Temp);
};

TEST_F(ClearTempFiles, AnEmptyFolderFreesNothing) {
    EXPECT_EQ(clear_temp_files(), (Result{true, "Freed 0.0 MB"}));
}

TEST_F(ClearTempFiles, CountsFilesNotFoldersAndSkipsWhatIsInUse) {
    write_file(temp / "a.tmp", 1048576);
    write_file(temp / "b.log", 524288);
    write_file(temp / "cache" / "big.bin", 8 * 1048576);  // goes, but a folder adds nothing
    write_file(temp / "open.log", 4096);
    write_file(temp / "held" / "inner.dat", 4096);
    write_file(temp / "held" / "free.dat", 4096);
    write_file(temp / "locked.etl", 4096);
    for (const fs::path& busy : {temp / "open.log", temp / "held" / "inner.dat", temp / "locked.etl"}) {
        pc->mark_in_use(busy);
    }

    EXPECT_EQ(clear_temp_files(), (Result{true, "Freed 1.5 MB (3 files in use, skipped)"}));
    EXPECT_FALSE(fs::exists(temp / "a.tmp"));
    EXPECT_FALSE(fs::exists(temp / "cache"));
    EXPECT_TRUE(fs::exists(temp / "open.log"));
    EXPECT_TRUE(fs::exists(temp / "held" / "inner.dat"));
    EXPECT_TRUE(fs::exists(temp));
}

TEST_F(ClearTempFiles, RemovesLinksWithoutFollowingThem) {
    const fs::path outside = pc->dir() / "Precious";
    write_file(outside / "keep.txt", 1048576);
    std::error_code error;
    fs::create_directory_symlink(outside, temp / "folder-link", error);
    if (!error) fs::create_symlink(outside / "keep.txt", temp / "file-link", error);
    if (error) GTEST_SKIP() << "symbolic links are not available here: " << error.message();

    EXPECT_EQ(clear_temp_files(), (Result{true, "Freed 0.0 MB"}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "folder-link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "file-link")));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_EQ(fs::file_size(outside / "keep.txt"), 1048576u);
}

using RepairActions = SimMachine;

TEST_F(RepairActions, ClearTempOnTheDefaultMachine) {
    EXPECT_EQ(clear_temp_files(), (Result{true, "Freed 3.3 MB (2 files in use, skipped)"}));
}

TEST_F(RepairActions, EmptiesTheRecycleBin) {
    const fs::path bin = pc->recycle_bin_folder();
    ASSERT_FALSE(fs::is_empty(bin));
    EXPECT_EQ(empty_recycle_bin(), (Result{true, "Recycle Bin emptied"}));
    EXPECT_TRUE(fs::is_empty(bin));
    ASSERT_FALSE(pc->shell_calls().empty());
    EXPECT_EQ(pc->shell_calls().back().verb, "empty_recycle_bin");
}

TEST_F(RepairActions, OpensDiskCleanupWithoutWaiting) {
    EXPECT_EQ(open_disk_cleanup(), (Result{true, "Opened Disk Cleanup"}));
    EXPECT_EQ(pc->detached_starts(), (std::vector<platform::Args>{{"cleanmgr.exe"}}));
}

TEST_F(RepairActions, FlushDnsIsJudgedByExitCodeAndReportsErrorOutput) {
    EXPECT_EQ(flush_dns(), (Result{true, "DNS cache flushed"}));
    const platform::Args flush{"ipconfig", "/flushdns"};
    pc->answer(flush, {1, "Could not flush the DNS Resolver Cache.", ""});
    EXPECT_EQ(flush_dns(), (Result{false, "ipconfig failed"}));
    pc->answer(flush, {1, "", "  The requested operation requires elevation.\n"});
    EXPECT_EQ(flush_dns(), (Result{false, "The requested operation requires elevation."}));
}

TEST_F(RepairActions, AHungToolIsKilledAfterItsTimeLimit) {
    pc->answer({"ipconfig", "/flushdns"}, {.hang = true});
    pc->answer({"powercfg", "/s", "SCHEME_MIN"}, {.hang = true});
    EXPECT_EQ(flush_dns(), (Result{false, "ipconfig timed out after 30 s."}));
    EXPECT_EQ(set_power_plan_high_performance(), (Result{false, "powercfg timed out after 30 s."}));
}

TEST_F(RepairActions, EveryActionButClearingTempIsWindowsOnly) {
    auto elsewhere = pc->system();
    elsewhere->windows = false;
    platform::ScopedSystem off_windows(elsewhere);
    const Result windows_only{false, "Windows only."};
    EXPECT_EQ(empty_recycle_bin(), windows_only);
    EXPECT_EQ(open_disk_cleanup(), windows_only);
    EXPECT_EQ(flush_dns(), windows_only);
    EXPECT_EQ(toggle_game_mode(true), windows_only);
    EXPECT_EQ(set_power_plan_high_performance(), windows_only);
    EXPECT_EQ(restore_balanced_power_plan(), windows_only);
    EXPECT_EQ(toggle_game_bar(false), windows_only);
    EXPECT_EQ(reset_network_stack(), windows_only);
    EXPECT_EQ(set_background_apps_priority(true), windows_only);
    EXPECT_EQ(check_disk_health(), windows_only);
    EXPECT_TRUE(pc->command_log().empty());
    EXPECT_TRUE(clear_temp_files().ok);
}

}  // namespace
}  // namespace quarvel::tweaks
