#include "pages/toggle_look.h"

namespace quarvel::pages {

using namespace config;

ButtonLook filter_tab_look(std::string_view label, bool active, std::string_view accent) {
    if (active) {
        return {.text = std::string(label),
                .bold = true,
                .fill = std::string(accent),
                .hover = std::string(accent),
                .foreground = std::string(COLOR_TEXT),
                .border = std::string(accent)};
    }
    return {.text = std::string(label),
            .fill = "transparent",
            .hover = std::string(COLOR_BG_PANEL),
            .foreground = std::string(COLOR_TEXT_DIM),
            .border = std::string(COLOR_BORDER)};
}

StatusLine reset_by_windows_status() {
    return {std::string(tweaks::RESET_BY_WINDOWS), std::string(COLOR_WARNING)};
}

namespace {

// The Apply button of a change that is not in force, or "Re-apply" for a reset one.
ButtonLook apply_button(TweakState state, std::string_view accent) {
    return {.text = std::string(state == TweakState::reset_by_windows ? tweaks::REAPPLY : "Apply"),
            .enabled = true,
            .bold = true,
            .fill = std::string(accent),
            .hover = std::string(COLOR_ACCENT_HOVER),
            .foreground = std::string(COLOR_TEXT)};
}

}  // namespace

ToggleLook toggle_look(TweakState state, std::string_view accent) {
    const std::string panel(COLOR_BG_PANEL);
    const std::string faint(COLOR_TEXT_FAINT);
    ToggleLook look;
    look.revert = {.text = "Revert",
                   .enabled = true,
                   .fill = "transparent",
                   .hover = std::string(COLOR_BG_CARD_HOVER),
                   .foreground = std::string(COLOR_TEXT),
                   .border = std::string(COLOR_BORDER)};
    if (state == TweakState::active) {
        look.pill = {"ACTIVE", std::string(ACTIVE_PILL_TEXT), std::string(COLOR_SUCCESS)};
        look.apply = {.text = "Applied", .enabled = false, .fill = panel, .hover = panel, .foreground = faint};
        return look;
    }
    look.pill = {"INACTIVE", faint, panel};
    look.apply = apply_button(state, accent);
    if (state == TweakState::reset_by_windows) {
        // Not in force, but recorded: both ways out stay open.
        look.status = reset_by_windows_status();
    } else {
        look.revert.enabled = false;
        look.revert.fill = panel;
        look.revert.foreground = faint;
    }
    return look;
}

ApplyRevertLook apply_revert_look(TweakState state, std::string_view accent) {
    const std::string card(COLOR_BG_CARD);
    const bool applied = state == TweakState::active;
    ApplyRevertLook look;
    if (applied) {
        look.apply = {.text = "Applied",
                      .enabled = false,
                      .fill = card,
                      .hover = card,
                      .foreground = std::string(COLOR_TEXT_FAINT)};
    } else {
        look.apply = apply_button(state, accent);
        look.apply.bold = false;
    }
    look.revert = {.text = "Revert",
                   .enabled = state != TweakState::inactive,
                   .fill = "transparent",
                   .hover = card,
                   .foreground = std::string(COLOR_TEXT),
                   .border = std::string(COLOR_BORDER)};
    return look;
}

}  // namespace quarvel::pages
