#pragma once

// The window-manager calls of the borderless main window. The window is named by
// its native handle as an opaque integer, so this header needs no toolkit. On
// Windows they reach user32 and DWM; elsewhere they do nothing and report failure,
// and the window keeps its native frame. Moving, sizing and the work area go
// through the toolkit, which knows each screen's scaling.

#include <cstdint>

namespace quarvel::platform {

using NativeWindow = std::uintptr_t;

// Clears only the caption style bit and applies the frame change; the sizing
// frame, system menu and minimise box stay (taskbar button, Alt+Tab, edge resize).
bool strip_window_caption(NativeWindow window);
// Hides the thin outline Windows 11 draws around a window; older systems ignore it.
bool hide_window_border(NativeWindow window);

}  // namespace quarvel::platform
