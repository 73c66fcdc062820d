#pragma once

// The Graphics page without its widgets: the texts and colours of the info, driver
// and optimisation cards for a detected card, the row tables, how an Apply/Revert
// row looks in each state and after an action, and Apply All's progress.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/gpu_info.h"
#include "graphics/nvidia_settings.h"
#include "pages/toggle_look.h"
#include "platform/result.h"
#include "tweaks/recorded_actions.h"

namespace quarvel::pages {

inline constexpr std::string_view GPU_PAGE_KEY = "gpu_tweaks";
inline constexpr std::string_view GPU_WINDOWS_ONLY = "Graphics tweaks are only available on Windows.";
inline constexpr std::string_view GPU_DETECTING = "Detecting your graphics card...";
inline constexpr std::string_view GPU_UNSUPPORTED = "Quarvel's graphics tweaks currently support NVIDIA and AMD cards.";
inline constexpr std::string_view TALKING_TO_DRIVER = "Talking to the driver...";
inline constexpr std::string_view APPLY_ALL_LABEL = "\xE2\x9A\xA1 Apply All";

inline constexpr std::string_view POWER_ROW_TITLE = "Power Management Mode";
inline constexpr std::string_view POWER_ROW_DESCRIPTION =
    "Set to 'Prefer Maximum Performance'. Prevents GPU from downclocking during games.";
inline constexpr std::string_view RESET_TITLE = "Reset to Defaults";
inline constexpr std::string_view RESET_DESCRIPTION =
    "Reverts Power Management Mode and every setting above back to their defaults.";

bool gpu_vendor_supported(std::string_view vendor);

struct GpuHeading {
    std::string title;
    std::string subtitle;
};
// The top bar once a card is detected: "Nvidia", "AMD" or "Graphics".
GpuHeading gpu_heading(const graphics::GpuInfo& info);

struct InfoCell {
    std::string label;
    std::string value;
    std::string color;
};
// GPU, VRAM, CURRENT DRIVER, STATUS.
std::vector<InfoCell> gpu_info_cells(const graphics::GpuInfo& info);

struct DriverCardTexts {
    std::string heading;
    std::string description;
    std::string driver_line;
    std::string sub_line;
    std::string button;
    bool install = false;  // the button runs the local installer, else opens the download page
};
DriverCardTexts driver_card_texts(const std::string& vendor, const std::optional<std::filesystem::path>& installer);

struct OptimisationTexts {
    std::string heading;
    std::string description;
};
OptimisationTexts optimisation_texts(const std::string& vendor);

struct ProfileRowText {
    std::string key;  // of NVIDIA_DRS_SETTINGS
    std::string description;
};
extern const std::vector<ProfileRowText> GPU_NVIDIA_PROFILE_ROWS;

struct GuidedRowText {
    std::string title;
    std::string description;
};
extern const std::vector<GuidedRowText> GPU_NVIDIA_MANUAL_ROWS;
extern const std::vector<GuidedRowText> GPU_AMD_GUIDED_ROWS;

// An Apply/Revert row of the page in one state: the buttons every such row has, and
// a status line saying the state ("Reset by Windows" for a reset power mode).
struct GpuRowLook {
    ButtonLook apply;
    ButtonLook revert;
    StatusLine status;
};
GpuRowLook gpu_row_look(TweakState state, std::string_view accent);
// A row whose state is its record alone (the driver's profile settings).
inline GpuRowLook gpu_row_look(bool applied, std::string_view accent) {
    return gpu_row_look(applied ? TweakState::active : TweakState::inactive, accent);
}

// A row after its action came back: the state to draw and, on failure, the message
// in the danger colour over the standard status.
struct GpuRowAfter {
    TweakState state = TweakState::inactive;
    std::optional<StatusLine> failure;

    friend bool operator==(const GpuRowAfter&, const GpuRowAfter&) = default;
};
// A profile row: success shows the action's state; failure what the record holds.
GpuRowAfter profile_row_after(tweaks::TweakAction action, const graphics::NvapiCallResult& result, bool recorded);
// The power row: the state read again after the action.
GpuRowAfter power_row_after(TweakState shown, const platform::Result& result);
GpuRowLook gpu_row_look(const GpuRowAfter& after, std::string_view accent);

// Apply All's steps: the power mode, then each profile row.
int apply_all_steps();
std::string apply_all_progress(int done);

struct GpuConfirmation {
    std::string title;
    std::string message;
};
GpuConfirmation apply_all_confirmation();
GpuConfirmation revert_all_confirmation();

}  // namespace quarvel::pages
