#include "pages/settings_model.h"

#include <gtest/gtest.h>

#include "pages/about_model.h"
#include "shell/config.h"

namespace quarvel::pages {
namespace {

TEST(SettingsModel, TheReportListsFailuresFirstEachGroupInRunOrder) {
    const std::vector<tweaks::RevertEntry> entries{
        {"tweak:a", true, "Reverted"},
        {"net:b", false, "Needs administrator rights"},
        {"boost:c", true, "Done"},
        {"gpu:d", false, "No NVIDIA driver"},
    };
    EXPECT_EQ(revert_report(entries), (std::vector<RevertReportLine>{{"net:b: Needs administrator rights", false},
                                                                     {"gpu:d: No NVIDIA driver", false},
                                                                     {"tweak:a: Reverted", true},
                                                                     {"boost:c: Done", true}}));
    EXPECT_EQ(revert_summary(entries),
              (StatusLine{"Reverted 2 of 4 changes; 2 could not be reverted.", std::string(config::COLOR_DANGER)}));
    EXPECT_EQ(revert_summary({entries[0]}), (StatusLine{"Reverted 1 of 1 changes.", std::string(config::COLOR_SUCCESS)}));
    EXPECT_EQ(revert_progress_text(7, 53), "Reverting 7 of 53...");
}

TEST(SettingsModel, TheUninstallLineTellsTheWindowWillCloseOnlyOnSuccess) {
    EXPECT_EQ(uninstall_status({true, "Uninstalled: saved settings deleted."}),
              (StatusLine{"Uninstalled: saved settings deleted. Quarvel will now close.",
                          std::string(config::COLOR_SUCCESS)}));
    EXPECT_EQ(uninstall_status({false, "Windows only."}), (StatusLine{"Windows only.", std::string(config::COLOR_DANGER)}));
}

TEST(AboutModel, TheGeometryLineNamesEachSizeAndTheScalingWithTwoDecimals) {
    EXPECT_EQ(geometry_line({{1920, 1347}, {2560, 1440}, 1.5, "1280x860"}),
              "Window 1920 \xC3\x97 1347 px  \xC2\xB7  screen 2560 \xC3\x97 1440  \xC2\xB7  scaling 1.50  \xC2\xB7  asked "
              "for 1280 \xC3\x97 860 + title bar");
    EXPECT_NE(geometry_line({{1280, 898}, {1920, 1080}, 1.0, "1280x860"}).find("scaling 1.00"), std::string::npos);
    EXPECT_NE(geometry_line({{1600, 1123}, {2560, 1440}, 1.25, "1280x860"}).find("scaling 1.25"), std::string::npos);
    EXPECT_EQ(running_on_line({.os_name = "Windows", .os_version = "10.0.22631", .architecture = "AMD64"}),
              "Running on Windows 10.0.22631 \xC2\xB7 AMD64");
    EXPECT_EQ(version_line(), "Version 2.1");
}

}  // namespace
}  // namespace quarvel::pages
