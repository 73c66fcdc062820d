#pragma once

// The Graphics page's driver tools: the vendor's control application, a driver
// installer the user placed beside the program, and the vendor's download page.
// Launchers do not wait for what they start.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

namespace quarvel::graphics {

// Its Store app by URI first, then the classic executables, then its Store page.
platform::Result open_nvidia_control_panel();
// The executables first, then the radeonsoftware: URI.
platform::Result open_amd_software();

// drivers\<vendor in lower case> next to the program's executable.
std::filesystem::path driver_folder(const std::string& vendor);
// The first .exe directly in the vendor's driver folder by name, ignoring case.
std::optional<std::filesystem::path> find_local_driver_installer(const std::string& vendor);
platform::Result run_driver_installer(const std::filesystem::path& installer);

platform::Result open_driver_download_page(const std::string& vendor);

}  // namespace quarvel::graphics
