// The control applications, the local driver installer and the download page.

#include <gtest/gtest.h>

#include <fstream>

#include "graphics/driver_tools.h"
#include "graphics_test_support.h"

namespace quarvel::graphics {
namespace {

namespace fs = std::filesystem;
using platform::KnownFolder;
using platform::Result;
using testing::GraphicsMachine;

class DriverTools : public GraphicsMachine {
protected:
    void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "MZ";
    }
    std::vector<std::string> opened_urls() {
        std::vector<std::string> urls;
        for (const auto& call : pc->shell_calls()) {
            if (call.verb == "open_url") urls.push_back(call.target);
        }
        return urls;
    }
    // Opening an address fails for the schemes no application is registered for.
    void unregister(std::vector<std::string> schemes) {
        pc->set_url_opener([schemes](const std::string& url) {
            for (const auto& scheme : schemes) {
                if (url.starts_with(scheme)) return Result{false, "No application is associated with this link."};
            }
            return Result{true, ""};
        });
    }
    fs::path program_files() { return pc->folder(KnownFolder::ProgramFiles); }
};

TEST_F(DriverTools, PicksTheFirstInstallerByNameIgnoringCase) {
    const fs::path folder = driver_folder("AMD");
    EXPECT_EQ(folder, program_files() / "Quarvel" / "drivers" / "amd");
    EXPECT_EQ(find_local_driver_installer("AMD"), std::nullopt) << "no folder";

    touch(folder / "driver.zip");
    fs::create_directories(folder / "0-folder.exe");
    touch(folder / "sub" / "0.exe");
    EXPECT_EQ(find_local_driver_installer("AMD"), std::nullopt);

    touch(folder / "Setup.EXE");
    touch(folder / "b.exe");
    EXPECT_EQ(find_local_driver_installer("AMD"), folder / "b.exe");
    touch(folder / "a.Exe");
    EXPECT_EQ(find_local_driver_installer("AMD"), folder / "a.Exe");
}

TEST_F(DriverTools, RunsTheInstallerWithoutWaiting) {
    const auto installer = find_local_driver_installer("NVIDIA");
    ASSERT_TRUE(installer);
    EXPECT_EQ(run_driver_installer(*installer),
              (Result{true, "Launched 556.12-desktop-win10-win11-64bit-international-dch-whql.exe. Follow the "
                            "installer's on-screen steps."}));
    EXPECT_EQ(pc->detached_starts().back(), platform::Args{platform::path_utf8(*installer)});
}

TEST_F(DriverTools, NvidiaPanelTriesItsStoreAppThenTheClassicProgramThenTheStorePage) {
    const Result opened{true, "Opened NVIDIA Control Panel."};
    EXPECT_EQ(open_nvidia_control_panel(), opened);
    EXPECT_EQ(opened_urls(), std::vector<std::string>{"nvidia-control-panel:"});

    unregister({"nvidia-control-panel:"});
    const fs::path classic = pc->folder(KnownFolder::System32) / "nvcplui.exe";
    touch(classic);
    EXPECT_EQ(open_nvidia_control_panel(), opened);
    EXPECT_EQ(pc->detached_starts().back(), platform::Args{platform::path_utf8(classic)});

    fs::remove(classic);
    EXPECT_EQ(open_nvidia_control_panel(),
              (Result{false, "NVIDIA Control Panel isn't installed \xE2\x80\x94 opening the Microsoft Store page for it."}));
    EXPECT_EQ(opened_urls().back(), "ms-windows-store://pdp/?productid=9NF8H0H7WMLT");

    unregister({"nvidia-control-panel:", "ms-windows-store:"});
    EXPECT_EQ(open_nvidia_control_panel(),
              (Result{false, "Could not open NVIDIA Control Panel: No application is associated with this link."}));
}

TEST_F(DriverTools, AmdSoftwareTriesItsProgramsBeforeItsLink) {
    const fs::path manager = program_files() / "AMD" / "CIM" / "BIN64" / "InstallManagerApp.exe";
    touch(manager);
    EXPECT_EQ(open_amd_software(), (Result{true, "Opened AMD Software."}));
    EXPECT_EQ(pc->detached_starts().back(), platform::Args{platform::path_utf8(manager)});
    EXPECT_TRUE(opened_urls().empty());

    fs::remove(manager);
    EXPECT_EQ(open_amd_software(), (Result{true, "Opened AMD Software."}));
    EXPECT_EQ(opened_urls(), std::vector<std::string>{"radeonsoftware:"});
    unregister({"radeonsoftware:"});
    EXPECT_EQ(open_amd_software(),
              (Result{false, "Could not open AMD Software: No application is associated with this link."}));
}

TEST_F(DriverTools, OpensTheVendorsDownloadPage) {
    const Result opened{true, "Opened the driver download page in your browser."};
    EXPECT_EQ(open_driver_download_page("NVIDIA"), opened);
    EXPECT_EQ(open_driver_download_page("AMD"), opened);
    EXPECT_EQ(open_driver_download_page("Intel"), opened);
    EXPECT_EQ(opened_urls(), (std::vector<std::string>{"https://www.nvidia.com/en-us/drivers/",
                                                       "https://www.amd.com/en/support",
                                                       "https://www.amd.com/en/support"}));
}

}  // namespace
}  // namespace quarvel::graphics
