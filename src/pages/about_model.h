#pragma once

// The About page without its widgets: its texts, the line naming the system it
// runs on, and the window geometry line.

#include <string>
#include <string_view>

#include "diagnostics/system_tools.h"
#include "shell/window_geometry.h"

namespace quarvel::pages {

inline constexpr std::string_view ABOUT_PAGE = "about";

inline constexpr std::string_view ABOUT_STATEMENT =
    "Quarvel reads your system's real hardware and health data, and applies a small set of official, reversible "
    "Windows settings when you ask it to. It doesn't modify drivers, BIOS/UEFI settings, or anything outside the "
    "documented Windows features listed under Safe & Secure.";

// "Version 2.1"
std::string version_line();
// "Running on {os_name} {os_version} · {architecture}"
std::string running_on_line(const diagnostics::SystemInfo& info);

struct WindowGeometry {
    shell::WindowSize window;  // the main window now, in screen pixels
    shell::WindowSize screen;  // the screen it is on, in screen pixels
    double scaling = 1.0;      // screen pixels per logical pixel
    std::string configured;    // the configured size, "1280x860"
};
// "Window {w} × {h} px  ·  screen {sw} × {sh}  ·  scaling {s}  ·  asked for {W} × {H} + title bar",
// the scaling with two decimals.
std::string geometry_line(const WindowGeometry& geometry);

}  // namespace quarvel::pages
