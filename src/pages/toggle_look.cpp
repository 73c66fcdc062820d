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

ToggleLook toggle_look(bool applied, std::string_view accent) {
    const std::string panel(COLOR_BG_PANEL);
    const std::string faint(COLOR_TEXT_FAINT);
    ToggleLook look;
    if (applied) {
        look.pill = {"ACTIVE", std::string(ACTIVE_PILL_TEXT), std::string(COLOR_SUCCESS)};
        look.apply = {.text = "Applied", .enabled = false, .fill = panel, .hover = panel, .foreground = faint};
        look.revert = {.text = "Revert",
                       .enabled = true,
                       .fill = "transparent",
                       .hover = std::string(COLOR_BG_CARD_HOVER),
                       .foreground = std::string(COLOR_TEXT),
                       .border = std::string(COLOR_BORDER)};
    } else {
        look.pill = {"INACTIVE", faint, panel};
        look.apply = {.text = "Apply",
                      .enabled = true,
                      .bold = true,
                      .fill = std::string(accent),
                      .hover = std::string(COLOR_ACCENT_HOVER),
                      .foreground = std::string(COLOR_TEXT)};
        look.revert = {.text = "Revert",
                       .enabled = false,
                       .fill = panel,
                       .hover = std::string(COLOR_BG_CARD_HOVER),
                       .foreground = faint,
                       .border = std::string(COLOR_BORDER)};
    }
    return look;
}

ApplyRevertLook apply_revert_look(bool applied, std::string_view accent) {
    const std::string card(COLOR_BG_CARD);
    ApplyRevertLook look;
    if (applied) {
        look.apply = {.text = "Applied",
                      .enabled = false,
                      .fill = card,
                      .hover = card,
                      .foreground = std::string(COLOR_TEXT_FAINT)};
    } else {
        look.apply = {.text = "Apply",
                      .enabled = true,
                      .fill = std::string(accent),
                      .hover = std::string(COLOR_ACCENT_HOVER),
                      .foreground = std::string(COLOR_TEXT)};
    }
    look.revert = {.text = "Revert",
                   .enabled = applied,
                   .fill = "transparent",
                   .hover = card,
                   .foreground = std::string(COLOR_TEXT),
                   .border = std::string(COLOR_BORDER)};
    return look;
}

}  // namespace quarvel::pages
