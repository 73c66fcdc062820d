#include "tweaks/record_keys.h"

namespace quarvel::tweaks {

namespace {
std::string prefixed(std::string_view prefix, std::string_view name) {
    std::string key(prefix);
    key += name;
    return key;
}
}  // namespace

std::string tweak_record_key(std::string_view tweak_key) { return prefixed("tweak:", tweak_key); }
std::string boost_record_key(std::string_view row_title) { return prefixed("boost:", row_title); }
std::string net_record_key(std::string_view toggle_key) { return prefixed("net:", toggle_key); }
std::string gpu_power_mode_record_key(std::string_view vendor) { return prefixed("gpu:power_mode:", vendor); }
std::string gpu_setting_record_key(std::string_view setting_key) { return prefixed("gpu:", setting_key); }

}  // namespace quarvel::tweaks
