#pragma once

// The product's compile-time constants: window size, the colour
// palette, the shared gradient stop lists and where the run-time assets live.
// Every screen reads these; nothing here depends on the widget toolkit.

#include <filesystem>
#include <string_view>

#include "app/product.h"
#include "shell/color.h"

namespace quarvel::config {

using shell::StopList;

// APP_NAME, APP_VERSION and APP_BUILD come from app/product.h.
inline constexpr std::string_view APP_TAGLINE = "TUNED FOR EVERY FRAME";

// The one family of every widget; where it is missing (any system but Windows) the
// first installed entry of FONT_FALLBACKS stands in (theme.h, font_family()).
inline constexpr std::string_view FONT_FAMILY = "Segoe UI";
inline constexpr std::string_view FONT_FALLBACKS[] = {"Segoe UI", "Arial", "DejaVu Sans"};

inline constexpr int WINDOW_WIDTH = 1280;
inline constexpr int WINDOW_HEIGHT = 860;
inline constexpr std::string_view WINDOW_SIZE = "1280x860";
inline constexpr std::string_view WINDOW_SIZE_SPLASH = WINDOW_SIZE;
inline constexpr std::string_view WINDOW_SIZE_LOGIN = WINDOW_SIZE;
inline constexpr std::string_view WINDOW_SIZE_MAIN = WINDOW_SIZE;

// ---------------------------------------------------------------- palette

inline constexpr std::string_view COLOR_BG = "#03040B";
inline constexpr std::string_view COLOR_BG_GRADIENT_TOP = "#080B1E";
inline constexpr std::string_view COLOR_BG_PANEL = "#0A0D1F";
inline constexpr std::string_view COLOR_BG_CARD = "#111530";
inline constexpr std::string_view COLOR_BG_CARD_HOVER = "#1A1F45";
inline constexpr std::string_view COLOR_BG_ELEVATED = "#161B3C";
inline constexpr std::string_view COLOR_ACCENT = "#1F7BFF";
inline constexpr std::string_view COLOR_ACCENT_HOVER = "#4D9BFF";
inline constexpr std::string_view COLOR_ACCENT_DIM = "#151C4F";
inline constexpr std::string_view COLOR_ACCENT_CYAN = "#00AEFE";
inline constexpr std::string_view COLOR_ACCENT_VIOLET = "#8E20FE";
inline constexpr std::string_view COLOR_TEXT = "#F4F7FF";
inline constexpr std::string_view COLOR_TEXT_DIM = "#8B95C4";
inline constexpr std::string_view COLOR_TEXT_FAINT = "#5B6494";
inline constexpr std::string_view COLOR_BORDER = "#1E2347";
inline constexpr std::string_view COLOR_BORDER_ACCENT = "#333B7A";
inline constexpr std::string_view COLOR_SUCCESS = "#32D583";
inline constexpr std::string_view COLOR_WARNING = "#FFC24B";
inline constexpr std::string_view COLOR_DANGER = "#FF5C5C";
inline constexpr std::string_view COLOR_DISCORD = "#5865F2";
inline constexpr std::string_view COLOR_DISCORD_HOVER = "#4752C4";

// ---------------------------------------------------------------- stop lists

// The logo gradient, cyan to blue to violet; the default of every gradient widget.
inline constexpr StopList BRAND_STOPS{{0.0, COLOR_ACCENT_CYAN}, {0.5, COLOR_ACCENT}, {1.0, COLOR_ACCENT_VIOLET}};
// Primary buttons and the version badge.
inline constexpr StopList BUTTON_STOPS{{0.0, "#0A93FF"}, {0.55, "#3068FF"}, {1.0, "#7B3DFF"}};
inline constexpr StopList BUTTON_STOPS_HOVER{{0.0, "#3FB0FF"}, {0.55, "#5A86FF"}, {1.0, "#9A63FF"}};
// Destructive controls: outlines, strips and brand text, and their filled hover.
inline constexpr StopList DANGER_STOPS{{0.0, "#FF5C5C"}, {0.5, "#FF4D8D"}, {1.0, "#B02CFF"}};
inline constexpr StopList DANGER_FILL_STOPS{{0.0, "#E5484D"}, {0.55, "#D6336C"}, {1.0, "#8E20FE"}};

// ---------------------------------------------------------------- assets

inline constexpr std::string_view ASSETS_FOLDER = "assets";
inline constexpr std::string_view LOGO_LARGE_FILE = "logo_large.png";

// The assets folder: `assets` next to the executable when it is there (an installed
// or packaged copy), else the source tree's folder the build was made from.
std::filesystem::path assets_dir();
// The logo: a square PNG with transparency, source of every logo picture and icon.
std::filesystem::path logo_large_path();

}  // namespace quarvel::config
