#pragma once

#include <filesystem>

namespace quarvel::platform {

// GetSystemDirectoryW: where the system's own tools live (System32).
std::filesystem::path system_directory();
// GetWindowsDirectoryW: home of explorer.exe.
std::filesystem::path windows_directory();

}  // namespace quarvel::platform
