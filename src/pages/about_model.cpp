#include "pages/about_model.h"

#include <charconv>

#include "shell/config.h"

namespace quarvel::pages {

namespace {

constexpr std::string_view TIMES = " \xC3\x97 ";
constexpr std::string_view SEPARATOR = "  \xC2\xB7  ";

std::string size_text(const shell::WindowSize& size) {
    return std::to_string(size.width) + std::string(TIMES) + std::to_string(size.height);
}

// The configured "WxH" written with the multiplication sign; a text that is no
// size is shown as it is.
std::string configured_text(const std::string& configured) {
    const auto size = shell::parse_window_size(configured);
    return size ? size_text(*size) : configured;
}

}  // namespace

std::string version_line() { return "Version " + std::string(config::APP_VERSION); }

std::string running_on_line(const diagnostics::SystemInfo& info) {
    return "Running on " + info.os_name + " " + info.os_version + " \xC2\xB7 " + info.architecture;
}

std::string geometry_line(const WindowGeometry& geometry) {
    // Not printf: the application's locale may write a decimal comma.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, geometry.scaling, std::chars_format::fixed, 2).ptr;
    const std::string scaling(digits, end);
    return "Window " + size_text(geometry.window) + " px" + std::string(SEPARATOR) + "screen " +
           size_text(geometry.screen) + std::string(SEPARATOR) + "scaling " + scaling + std::string(SEPARATOR) +
           "asked for " + configured_text(geometry.configured) + " + title bar";
}

}  // namespace quarvel::pages
