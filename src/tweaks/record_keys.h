#pragma once

// The applied-state keys: the one name under which each change the program makes
// is recorded as applied (store/app_settings.h), shared by the pages that show the
// change, the batches that run it and revert-all.

#include <string>
#include <string_view>

namespace quarvel::tweaks {

inline constexpr std::string_view BACKGROUND_APPS_RECORD_KEY = "boost:background_apps";
inline constexpr std::string_view NX_DEP_RECORD_KEY = "bios:nx_dep";

// "tweak:" + the general tweak's key.
std::string tweak_record_key(std::string_view tweak_key);
// "boost:" + the title of a Game Boost pair's row.
std::string boost_record_key(std::string_view row_title);
// "net:" + the network toggle's key.
std::string net_record_key(std::string_view toggle_key);
// "gpu:power_mode:" + the vendor ("NVIDIA", "AMD").
std::string gpu_power_mode_record_key(std::string_view vendor);
// "gpu:" + the driver setting's key.
std::string gpu_setting_record_key(std::string_view setting_key);

}  // namespace quarvel::tweaks
