#include "graphics/driver_tools.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "platform/text.h"

namespace quarvel::graphics {

namespace {

namespace fs = std::filesystem;
using platform::KnownFolder;
using platform::Result;

constexpr const char* OPENED_NVIDIA = "Opened NVIDIA Control Panel.";
constexpr const char* OPENED_AMD = "Opened AMD Software.";

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The first of the executables that exists and starts.
bool start_first(const std::vector<fs::path>& candidates) {
    for (const fs::path& candidate : candidates) {
        if (is_file(candidate) && platform::start_detached({platform::path_utf8(candidate)}).ok) return true;
    }
    return false;
}

std::vector<fs::path> nvidia_executables() {
    const fs::path program_files = platform::known_folder(KnownFolder::ProgramFiles);
    const fs::path system32 = platform::known_folder(KnownFolder::System32);
    return {program_files / "NVIDIA Corporation" / "Control Panel Client" / "nvcplui.exe",
            system32 / "nvcplui.exe", system32 / "DriverStore" / "FileRepository" / "nvcplui.exe"};
}

std::vector<fs::path> amd_executables() {
    const fs::path amd = platform::known_folder(KnownFolder::ProgramFiles) / "AMD";
    return {amd / "CNext" / "CNext" / "RadeonSoftware.exe", amd / "CNext" / "RadeonSoftware.exe",
            amd / "CIM" / "BIN64" / "InstallManagerApp.exe"};
}

}  // namespace

Result open_nvidia_control_panel() {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    if (platform::shell_open_url("nvidia-control-panel:").ok) return {true, OPENED_NVIDIA};
    if (start_first(nvidia_executables())) return {true, OPENED_NVIDIA};
    const Result store = platform::shell_open_url("ms-windows-store://pdp/?productid=9NF8H0H7WMLT");
    if (!store.ok) return {false, "Could not open NVIDIA Control Panel: " + store.message};
    return {false, "NVIDIA Control Panel isn't installed \xE2\x80\x94 opening the Microsoft Store page for it."};
}

Result open_amd_software() {
    if (!platform::is_windows()) return {false, platform::WINDOWS_ONLY};
    if (start_first(amd_executables())) return {true, OPENED_AMD};
    const Result uri = platform::shell_open_url("radeonsoftware:");
    if (!uri.ok) return {false, "Could not open AMD Software: " + uri.message};
    return {true, OPENED_AMD};
}

fs::path driver_folder(const std::string& vendor) {
    return platform::own_executable().parent_path() / "drivers" / platform::utf8_path(platform::ascii_lower(vendor));
}

std::optional<fs::path> find_local_driver_installer(const std::string& vendor) {
    std::vector<fs::path> installers;
    std::error_code error;
    for (fs::directory_iterator it(driver_folder(vendor), error), end; !error && it != end; it.increment(error)) {
        const std::string name = platform::path_utf8(it->path().filename());
        if (platform::ascii_lower(name).ends_with(".exe") && is_file(it->path())) installers.push_back(it->path());
    }
    if (installers.empty()) return std::nullopt;
    const auto by_folded_name = [](const fs::path& a, const fs::path& b) {
        return platform::ascii_lower(platform::path_utf8(a.filename())) <
               platform::ascii_lower(platform::path_utf8(b.filename()));
    };
    return *std::min_element(installers.begin(), installers.end(), by_folded_name);
}

Result run_driver_installer(const fs::path& installer) {
    const Result started = platform::start_detached({platform::path_utf8(installer)});
    if (!started.ok) return {false, started.message};
    return {true, "Launched " + platform::path_utf8(installer.filename()) + ". Follow the installer's on-screen steps."};
}

Result open_driver_download_page(const std::string& vendor) {
    const char* page = vendor == "NVIDIA" ? "https://www.nvidia.com/en-us/drivers/" : "https://www.amd.com/en/support";
    const Result opened = platform::shell_open_url(page);
    if (!opened.ok) return {false, opened.message};
    return {true, "Opened the driver download page in your browser."};
}

}  // namespace quarvel::graphics
