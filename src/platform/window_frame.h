#pragma once

// The few window-manager calls of the borderless main window. The window is named
// by its native handle as an opaque integer, so this header needs no toolkit. On
// Windows they reach user32 and DWM; elsewhere they do nothing and report failure,
// and the window keeps its native frame and the toolkit's own positioning.

#include <cstdint>
#include <optional>

namespace quarvel::platform {

using NativeWindow = std::uintptr_t;

struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Clears only the caption style bit and applies the frame change; the sizing
// frame, system menu and minimise box stay (taskbar button, Alt+Tab, edge resize).
bool strip_window_caption(NativeWindow window);
// Hides the thin outline Windows 11 draws around a window; older systems ignore it.
bool hide_window_border(NativeWindow window);
// The window's outer rectangle in screen pixels.
std::optional<ScreenRect> window_rect(NativeWindow window);
// Moves the window's top-left corner (screen pixels) without sizing or activating it.
bool move_window(NativeWindow window, int x, int y);
// The primary screen minus the taskbar, in screen pixels.
std::optional<ScreenRect> work_area();

}  // namespace quarvel::platform
