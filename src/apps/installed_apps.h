#pragma once

// The inventory of installed applications: the current user's Store (AppX) packages
// and the desktop programs behind Windows' list of installed programs, each classed
// as bloatware or not by fixed name patterns, and the removal of one of them. Every
// call blocks (a removal up to UNINSTALL_WAIT) and belongs on a worker thread.

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/system.h"

namespace quarvel::apps {

enum class AppKind { Windows, Desktop };

struct InstalledApp {
    // "appx:<package full name>", "reg:HKLM:<sub-key>" (64-bit machine root),
    // "reg:HKLM32:<sub-key>" (the 32-bit machine root, whose sub-keys may share a
    // name with the 64-bit one's) or "reg:HKCU:<sub-key>".
    std::string id;
    std::string name;
    std::string publisher;  // "Microsoft Store" for every Store package
    AppKind kind = AppKind::Desktop;
    std::optional<double> size_gb;  // desktop programs that state their size
    std::string uninstall_ref;      // package full name, or the uninstall command line
    bool bloat = false;
    // A per-user uninstall entry: any program may write one without administrator
    // rights, while the uninstaller it names runs with ours.
    bool per_user = false;

    friend bool operator==(const InstalledApp&, const InstalledApp&) = default;
};

struct UninstallRoot {
    platform::Hive hive;
    const char* path;
    const char* id_hive;  // how ids name the root
};

inline constexpr std::array<UninstallRoot, 3> UNINSTALL_REGISTRY_ROOTS{{
    {platform::Hive::HKLM, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)", "HKLM"},
    {platform::Hive::HKLM, R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall)", "HKLM32"},
    {platform::Hive::HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)", "HKCU"},
}};

// Lower-case fragments of package names (Store) and of "name publisher" (desktop).
extern const std::array<std::string_view, 39> BLOATWARE_APPX_PATTERNS;
extern const std::array<std::string_view, 7> BLOATWARE_DESKTOP_PATTERNS;

inline constexpr std::chrono::seconds APPX_LIST_TIMEOUT{20};
inline constexpr std::chrono::seconds APPX_REMOVE_TIMEOUT{30};
// How long a desktop uninstaller is waited for; past it, it is left running.
inline constexpr std::chrono::seconds UNINSTALL_WAIT{120};

// True when a pattern is a substring of the lower-cased "name publisher".
bool matches_bloat_pattern(std::string_view name, std::string_view publisher,
                           std::span<const std::string_view> patterns);

// Both lists, ordered by lower-cased name (equal names keep Store before desktop).
// Never fails: what cannot be read is left out.
std::vector<InstalledApp> scan_installed_apps();
std::vector<InstalledApp> list_appx_apps();
std::vector<InstalledApp> list_desktop_apps();

// Removes one application of a scan: a Store package for the current user, or a
// desktop program by running its registered uninstall command.
platform::Result uninstall_app(const InstalledApp& app);

}  // namespace quarvel::apps
