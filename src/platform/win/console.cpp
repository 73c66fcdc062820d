#include <windows.h>

#include <cstdio>

#include "platform/console.h"

namespace quarvel::platform {

namespace {

// A stream the parent already sent somewhere (a pipe, a file) stays there.
bool goes_nowhere(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_parent_console() {
    const bool out_free = goes_nowhere(STD_OUTPUT_HANDLE);
    const bool err_free = goes_nowhere(STD_ERROR_HANDLE);
    if (!out_free && !err_free) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started without one: nothing to write to
    SetConsoleOutputCP(CP_UTF8);
    if (out_free && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (err_free && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace quarvel::platform
