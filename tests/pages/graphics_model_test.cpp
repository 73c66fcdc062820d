// The Graphics page's texts and row states without widgets.

#include "pages/graphics_model.h"

#include <gtest/gtest.h>

#include "shell/config.h"

namespace quarvel::pages {
namespace {

using graphics::GpuInfo;
using graphics::NvapiCallResult;
using tweaks::TweakAction;

TEST(GraphicsModel, TitlesTheTopBarByVendor) {
    const std::pair<const char*, const char*> cases[] = {{"NVIDIA", "Nvidia"}, {"AMD", "AMD"}, {"Intel", "Graphics"},
                                                         {"Unknown", "Graphics"}};
    for (const auto& [vendor, title] : cases) {
        const GpuHeading heading = gpu_heading(GpuInfo{.vendor = vendor});
        EXPECT_EQ(heading.title, title);
        EXPECT_EQ(heading.subtitle, gpu_vendor_supported(vendor)
                                        ? "Install the recommended driver and apply optimal GPU settings"
                                        : "No supported NVIDIA or AMD GPU was detected");
    }
}

TEST(GraphicsModel, InfoCellsShowWhatIsKnownAndUnknown) {
    const auto known = gpu_info_cells({"NVIDIA GeForce RTX 4070", "NVIDIA", 8.0, "556.12"});
    EXPECT_EQ(known[0].value, "NVIDIA GeForce RTX 4070");
    EXPECT_EQ(known[1].value, "8.0 GB");
    EXPECT_EQ(known[2].value, "556.12");
    EXPECT_EQ(known[3].value, "NVIDIA GPU Detected");
    EXPECT_EQ(known[3].color, config::COLOR_SUCCESS);
    EXPECT_EQ(gpu_info_cells({"x", "AMD", 23.5, {}})[1].value, "23.5 GB");

    const auto unknown = gpu_info_cells({{}, "Intel", 0.0, {}});
    EXPECT_EQ(unknown[0].value, "Not detected");
    EXPECT_EQ(unknown[1].value, "Unknown");
    EXPECT_EQ(unknown[2].value, "Unknown");
    EXPECT_EQ(unknown[3].value, "No Supported GPU Detected");
    EXPECT_EQ(unknown[3].color, config::COLOR_WARNING);
}

TEST(GraphicsModel, TheDriverCardOffersTheLocalInstallerOrTheDownload) {
    const auto ready = driver_card_texts("AMD", std::filesystem::path("C:/Q/drivers/amd/setup.exe"));
    EXPECT_TRUE(ready.install);
    EXPECT_EQ(ready.description, "A driver package is ready in the drivers/amd folder next to Quarvel.");
    EXPECT_EQ(ready.driver_line, "Driver: setup.exe");
    EXPECT_EQ(ready.button, "Install Driver");
    const auto none = driver_card_texts("NVIDIA", std::nullopt);
    EXPECT_FALSE(none.install);
    EXPECT_EQ(none.description,
              "No local NVIDIA driver package found. Grab the latest driver from NVIDIA's site, or drop an installer "
              ".exe into a drivers/nvidia folder next to Quarvel to install it from here.");
    EXPECT_EQ(none.button, "Download Latest Driver");
}

TEST(GraphicsModel, RowsLookAppliedOrNot) {
    const GpuRowLook applied = gpu_row_look(true, "#123456");
    EXPECT_EQ(applied.apply.text, "Applied");
    EXPECT_FALSE(applied.apply.enabled);
    EXPECT_EQ(applied.apply.foreground, config::COLOR_TEXT_FAINT);
    EXPECT_TRUE(applied.revert.enabled);
    EXPECT_EQ(applied.status, (StatusLine{"\xE2\x97\x8F Applied", std::string(config::COLOR_SUCCESS)}));
    const GpuRowLook plain = gpu_row_look(false, "#123456");
    EXPECT_EQ(plain.apply.text, "Apply");
    EXPECT_EQ(plain.apply.fill, "#123456");
    EXPECT_FALSE(plain.revert.enabled);
    EXPECT_EQ(plain.status.text, "Not applied");
    // Recorded, but the driver's value was put back: the way back in and the way out.
    const GpuRowLook reset = gpu_row_look(TweakState::reset_by_windows, "#123456");
    EXPECT_EQ(reset.apply.text, "Re-apply");
    EXPECT_TRUE(reset.apply.enabled);
    EXPECT_EQ(reset.apply.fill, "#123456");
    EXPECT_TRUE(reset.revert.enabled);
    EXPECT_EQ(reset.status, (StatusLine{"Reset by Windows", std::string(config::COLOR_WARNING)}));
}

TEST(GraphicsModel, AfterAnActionARowShowsTheOutcomeOrTheRecordWithTheFailure) {
    const StatusLine danger{"Driver still reports a different value (driver reports 0). Use 'Panel' instead.",
                            std::string(config::COLOR_DANGER)};
    struct Case {
        TweakAction action;
        NvapiCallResult result;
        bool recorded;
        GpuRowAfter expected;
    };
    const Case cases[] = {
        {TweakAction::apply, {true, "Applied", 1}, false, {TweakState::active, {}}},
        {TweakAction::revert, {true, "Reverted", {}}, true, {TweakState::inactive, {}}},
        {TweakAction::apply, {false, danger.text, 0}, false, {TweakState::inactive, danger}},
        {TweakAction::revert, {false, danger.text, {}}, true, {TweakState::active, danger}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.message);
        EXPECT_EQ(profile_row_after(c.action, c.result, c.recorded), c.expected);
    }
    EXPECT_EQ(power_row_after(TweakState::active, {false, "Access is denied."}).failure->text, "Access is denied.");
    EXPECT_FALSE(power_row_after(TweakState::inactive, {true, "Restored."}).failure);
}

TEST(GraphicsModel, ApplyAllCountsThePowerModeAndEveryProfileRow) {
    EXPECT_EQ(apply_all_steps(), 9);
    EXPECT_EQ(apply_all_progress(0), "Applying... 0/9");
    EXPECT_EQ(apply_all_progress(9), "Applying... 9/9");
}

}  // namespace
}  // namespace quarvel::pages
