#include "platform/window_frame.h"

#include <windows.h>

namespace quarvel::platform {

namespace {

HWND as_hwnd(NativeWindow window) { return reinterpret_cast<HWND>(window); }

constexpr DWORD DWMWA_BORDER_COLOR_ATTRIBUTE = 34;
constexpr DWORD DWMWA_COLOR_NONE_VALUE = 0xFFFFFFFE;

using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// dwmapi is loaded from System32 on first use, so a missing export (very old
// systems) is a failure like any other.
DwmSetWindowAttributeFn dwm_set_window_attribute() {
    static DwmSetWindowAttributeFn function = [] {
        HMODULE module = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) return DwmSetWindowAttributeFn{};
        return reinterpret_cast<DwmSetWindowAttributeFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "DwmSetWindowAttribute")));
    }();
    return function;
}

}  // namespace

bool strip_window_caption(NativeWindow window) {
    HWND hwnd = as_hwnd(window);
    if (!hwnd || !IsWindow(hwnd)) return false;
    SetLastError(0);
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    if (style == 0 && GetLastError() != 0) return false;
    SetLastError(0);
    if (SetWindowLongW(hwnd, GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION)) == 0 && GetLastError() != 0) {
        return false;
    }
    return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED) != 0;
}

bool hide_window_border(NativeWindow window) {
    HWND hwnd = as_hwnd(window);
    auto set_attribute = dwm_set_window_attribute();
    if (!hwnd || !set_attribute) return false;
    DWORD colour = DWMWA_COLOR_NONE_VALUE;
    return SUCCEEDED(set_attribute(hwnd, DWMWA_BORDER_COLOR_ATTRIBUTE, &colour, sizeof colour));
}

}  // namespace quarvel::platform
