// The revert-all worker mode against Wine's own registry and tools: the reverts
// that Wine can do clear their keys, the rest stay recorded.

#include <gtest/gtest.h>

#include "app/startup.h"
#include "app/worker_operations.h"
#include "store/app_settings.h"
#include "tweaks/revert_all.h"
#include "win_test_support.h"

namespace quarvel::platform {
namespace {

using testing::TempFolder;

// The real machine with its home folder moved, so the worker's applied-state
// record is the test's own, and the NVAPI worker program beside the test as the
// program's own executable, which the driver-setting reverts start.
class HomeInFolder : public testing::FilesOver {
public:
    HomeInFolder(std::shared_ptr<Files> real, std::filesystem::path home)
        : FilesOver(std::move(real)), home_(std::move(home)) {}
    std::filesystem::path known_folder(KnownFolder folder) override {
        return folder == KnownFolder::Home ? home_ : real_->known_folder(folder);
    }
    std::filesystem::path own_executable() override {
        return testing::test_executable().parent_path() / "nvapi_worker.exe";
    }

private:
    std::filesystem::path home_;
};

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

constexpr const char* EXPLORER_ADVANCED = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";

TEST(RevertAllWorker, RevertsOnTheRealRegistryAndKeepsTheKeysOfWhatFailed) {
    // On a real PC this would put the user's own settings back to Windows' defaults.
    if (!under_wine()) GTEST_SKIP() << "runs only under Wine";
    TempFolder home;
    auto system = make_native_system();
    system->files = std::make_shared<HomeInFolder>(system->files, home.path());
    ScopedSystem guard(system);

    std::set<std::string> every_key;
    for (const auto& step : tweaks::revert_all_steps()) every_key.insert(step.key);
    ASSERT_TRUE(store::save_applied(every_key));
    ASSERT_TRUE(reg_write(Hive::HKCU, EXPLORER_ADVANCED, "Hidden", std::uint64_t{1}, "DWORD").ok);

    EXPECT_EQ(app::run_revert_all_worker(app::worker_operations()), 0);

    EXPECT_EQ(reg_read(Hive::HKCU, EXPLORER_ADVANCED, "Hidden"), RegValue(std::uint64_t{2}));
    const auto recorded = store::load_applied();
    EXPECT_FALSE(recorded.contains("tweak:show_hidden_files"));
    EXPECT_FALSE(recorded.contains("tweak:disable_edge_background")) << "Wine runs us as an administrator";
    EXPECT_TRUE(recorded.contains("tweak:disable_sysmain")) << "Wine has no SysMain service to put back";
    EXPECT_FALSE(recorded.contains("gpu:fxaa")) << "a worker child restores it through the driver library";
    EXPECT_TRUE(recorded.contains("gpu:power_mode:NVIDIA")) << "Wine shows no graphics card to find the key of";

    // Run again over a full record: exactly the failures stay.
    ASSERT_TRUE(store::save_applied(every_key));
    const auto entries = tweaks::revert_all_quarvel_changes();
    const auto kept = store::load_applied();
    for (const auto& entry : entries) EXPECT_EQ(kept.contains(entry.key), !entry.ok) << entry.key << ": " << entry.message;
}

}  // namespace
}  // namespace quarvel::platform
