#pragma once

// What the program is and where its releases come from: its name and version,
// the build number the update rule compares, and the maker's update site. The
// site's address and the publisher whose signature an installer may carry are
// set when the program is built (CMake: QUARVEL_UPDATE_SITE, QUARVEL_UPDATE_INSTALLER_URL,
// QUARVEL_UPDATE_PUBLISHER). Shared by the window and the Qt-free logic.

#include <string>
#include <string_view>

namespace quarvel::config {

inline constexpr std::string_view APP_NAME = "Quarvel";
inline constexpr std::string_view APP_VERSION = "2.1";
inline constexpr int APP_BUILD = 1;

// Hours between the quiet update checks.
inline constexpr int UPDATE_CHECK_HOURS = 3;

// "<site>/version.json": the manifest; "<site>/download.html": the download page.
std::string update_manifest_url();
std::string update_page_url();
// A last-resort installer address for when neither document names one; "" when unset.
std::string update_installer_url();
// The publisher whose valid code signature lets an installer start without a
// checksum; "" when no signature is accepted in place of one.
std::string update_publisher();

}  // namespace quarvel::config
