/*
 * Turns a detected card and the outcome of an action into the words and colours the Graphics page
 * draws, with no widgets and no driver calls of its own. An outcome goes through profile_row_after
 * or power_row_after, which settle the state and a possible failure line, then through
 * gpu_row_look, which makes buttons and a status of both. The NVIDIA profile table also sets the
 * length of Apply All, so the progress text follows when a row is added or removed.
 */
#include "pages/graphics_model.h"

#include <cmath>

#include "platform/text.h"
#include "shell/config.h"

namespace quarvel::pages {

namespace {

using graphics::GpuInfo;

std::string color(std::string_view value) { return std::string(value); }

// "8.0": the stored figure with its one decimal, the same in every locale.
std::string one_decimal(double value) {
    // Rounds to whole tenths first, so a carry reaches the part before the point: 7.96 becomes 80
    // tenths and prints "8.0". Expects zero or more, since the remainder of a negative count has
    // its own minus sign.
    const long long tenths = std::llround(value * 10.0);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

// The order here is the order of the rows on the page and of Apply All's steps. Each key is looked
// up with graphics::drs_setting, which supplies the row's title, so a new entry needs a key known
// there.
const std::vector<ProfileRowText> GPU_NVIDIA_PROFILE_ROWS{
    {"texture_filtering_quality", "Set to 'High Performance'. Slight quality trade for better FPS."},
    {"threaded_optimization", "Set to 'On'. Allows the driver to use multiple CPU threads."},
    {"shader_cache_size", "Set to 'Unlimited'. Prevents shader recompilation stutters."},
    {"vertical_sync", "Set to 'Off'. Eliminates V-Sync input delay for competitive gaming."},
    {"triple_buffering", "Set to 'Off'. Reduces memory usage and latency (only useful with V-Sync on)."},
    {"max_prerendered_frames", "Set to '1'. Minimizes the CPU render-ahead queue for lower latency."},
    {"anisotropic_filtering", "Set to 'Application-controlled'. Let each game decide its own AF level."},
    {"fxaa", "Set to 'Off'. Removes driver-forced anti-aliasing so games control their own."},
};

// Empty, so the page's loop over it adds no rows; the "NVIDIA Control Panel" row is built apart
// from this table.
const std::vector<GuidedRowText> GPU_NVIDIA_MANUAL_ROWS{};

const std::vector<GuidedRowText> GPU_AMD_GUIDED_ROWS{
    {"Texture Filtering Quality", "Set to 'Performance'. Slight quality trade for better FPS."},
    {"Radeon Anti-Lag", "Turn on. Reduces render queue to minimize input lag."},
    {"Shader Cache", "Set to 'AMD Optimized'. Prevents shader recompilation stutters."},
    {"Wait for Vertical Refresh", "Set to 'Off, unless application specifies'. Eliminates V-Sync input delay."},
    {"Triple Buffering (OpenGL)", "Turn off unless V-Sync is on."},
    {"Anisotropic Filtering Mode", "Set to 'Use application settings'. Let each game decide its own AF level."},
    {"Frame Rate Target Control", "Turn off for competitive gaming, or match your monitor's refresh rate."},
};

// An exact match in capitals: "nvidia" would count as unsupported.
bool gpu_vendor_supported(std::string_view vendor) { return vendor == "NVIDIA" || vendor == "AMD"; }

GpuHeading gpu_heading(const GpuInfo& info) {
    if (!gpu_vendor_supported(info.vendor)) return {"Graphics", "No supported NVIDIA or AMD GPU was detected"};
    // "Nvidia", not the vendor word in capitals.
    return {info.vendor == "NVIDIA" ? "Nvidia" : "AMD", "Install the recommended driver and apply optimal GPU settings"};
}

std::vector<InfoCell> gpu_info_cells(const GpuInfo& info) {
    const std::string text(config::COLOR_TEXT);
    // A missing figure and a figure of 0 both read "Unknown"; 8 reads "8.0 GB".
    const bool vram_known = info.vram_gb && *info.vram_gb != 0.0;
    const bool supported = gpu_vendor_supported(info.vendor);
    return {
        {"GPU", info.name.value_or("Not detected"), text},
        {"VRAM", vram_known ? one_decimal(*info.vram_gb) + " GB" : "Unknown", text},
        {"CURRENT DRIVER", info.driver_version.value_or("Unknown"), text},
        {"STATUS", supported ? info.vendor + " GPU Detected" : "No Supported GPU Detected",
         color(supported ? config::COLOR_SUCCESS : config::COLOR_WARNING)},
    };
}

DriverCardTexts driver_card_texts(const std::string& vendor, const std::optional<std::filesystem::path>& installer) {
    // The folder is the vendor word in lower case: "NVIDIA" gives "drivers/nvidia".
    const std::string folder = "drivers/" + platform::ascii_lower(vendor);
    if (installer) {
        return {vendor + " DRIVER",
                "A driver package is ready in the " + folder + " folder next to Quarvel.",
                "Driver: " + platform::path_utf8(installer->filename()),
                "Ready to install",
                "Install Driver",
                true};
    }
    return {vendor + " DRIVER",
            "No local " + vendor + " driver package found. Grab the latest driver from " + vendor +
                "'s site, or drop an installer .exe into a " + folder +
                " folder next to Quarvel to install it from here.",
            "No local driver found",
            "Download one to get started",
            "Download Latest Driver",
            false};
}

// Whatever is not "NVIDIA" gets the AMD texts, so callers check gpu_vendor_supported first.
OptimisationTexts optimisation_texts(const std::string& vendor) {
    if (vendor == "NVIDIA") {
        return {"NVIDIA CONTROL PANEL OPTIMIZATIONS",
                "Power Management Mode is applied directly via the registry. The rest are applied through NVIDIA's "
                "own driver-settings interface and verified by reading the value straight back from the driver "
                "afterwards \xE2\x80\x94 these are best-effort and marked EXPERIMENTAL, so double-check in NVIDIA "
                "Control Panel if something looks off."};
    }
    return {"AMD SOFTWARE OPTIMIZATIONS",
            "Power Management Mode is applied directly via the registry. The rest live inside AMD Software itself "
            "\xE2\x80\x94 AMD doesn't expose a safe way to automate its driver profile from outside Radeon Software, "
            "so these open the right panel instead."};
}

GpuRowLook gpu_row_look(TweakState state, std::string_view accent) {
    const ApplyRevertLook buttons = apply_revert_look(state, accent);
    // Starts as the dim "Not applied" and is overwritten for two states; another state keeps that
    // line.
    GpuRowLook look{buttons.apply, buttons.revert, {"Not applied", color(config::COLOR_TEXT_DIM)}};
    if (state == TweakState::active) look.status = {"\xE2\x97\x8F Applied", color(config::COLOR_SUCCESS)};
    if (state == TweakState::reset_by_windows) look.status = reset_by_windows_status();
    return look;
}

// `recorded` must be read after the action, because a failure falls back on it: a revert that
// fails while the record still stands stays active, with the driver's message as its status.
GpuRowAfter profile_row_after(tweaks::TweakAction action, const graphics::NvapiCallResult& result, bool recorded) {
    const auto state_of = [](bool applied) { return applied ? TweakState::active : TweakState::inactive; };
    if (result.ok) return {state_of(action == tweaks::TweakAction::apply), std::nullopt};
    return {state_of(recorded), StatusLine{result.message, color(config::COLOR_DANGER)}};
}

GpuRowAfter power_row_after(TweakState shown, const platform::Result& result) {
    // The state is the one read back, whatever the result says; a failure only adds the message.
    if (result.ok) return {shown, std::nullopt};
    return {shown, StatusLine{result.message, color(config::COLOR_DANGER)}};
}

GpuRowLook gpu_row_look(const GpuRowAfter& after, std::string_view accent) {
    GpuRowLook look = gpu_row_look(after.state, accent);
    // Only the status line gives way to the message; the buttons still follow the state, so the
    // user can try again from where the row really stands.
    if (after.failure) look.status = *after.failure;
    return look;
}

// With the eight profile rows above this is 1 + 8 = 9.
int apply_all_steps() { return 1 + static_cast<int>(GPU_NVIDIA_PROFILE_ROWS.size()); }

// Runs from "Applying... 0/9" before the first step to "Applying... 9/9" after the last.
std::string apply_all_progress(int done) {
    return "Applying... " + std::to_string(done) + "/" + std::to_string(apply_all_steps());
}

GpuConfirmation apply_all_confirmation() {
    return {"Apply all recommended settings",
            "This applies Power Management Mode plus all experimental NVIDIA profile settings below. Each is verified "
            "against the driver afterwards, but double-check NVIDIA Control Panel if anything looks off."};
}

GpuConfirmation revert_all_confirmation() {
    return {"Reset GPU settings",
            "This restores the GPU's default power management and hands every setting above back to the driver's "
            "own defaults."};
}

}  // namespace quarvel::pages
