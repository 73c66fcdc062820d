#pragma once

// The application's own icon: a multi-size ICO of the logo cached in the
// configuration folder (~/.quarvel/app_icon.ico), given to every window, and the
// taskbar identity that makes Windows show it as a group of its own.

#include <filesystem>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QIcon>
#include <QImage>

class QWidget;

namespace quarvel::shell {

inline constexpr int APP_ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256};

// An ICO file holding each square image (at most 256 px) as a PNG entry, the form
// Windows reads for every size since Vista.
QByteArray ico_file(const std::vector<QImage>& images);

// config_dir/app_icon.ico, rebuilt from the logo when it is missing or older than
// the logo; nothing when the logo cannot be read or the file cannot be written.
std::optional<std::filesystem::path> get_or_build_app_icon_ico(const std::filesystem::path& config_dir,
                                                               const std::filesystem::path& logo);
// The same for the program's own folder and logo.
std::optional<std::filesystem::path> get_or_build_app_icon_ico();

// The window icon: the cached ICO when Qt can read it, else the logo at the ICO's
// sizes; a null icon when there is no logo (windows keep the default icon).
QIcon build_app_icon(const std::filesystem::path& config_dir, const std::filesystem::path& logo);

// Gives a window (the main window, every modal dialog) the logo as its title-bar and
// taskbar icon. Never fails.
void apply_app_icon(QWidget* window);

// "Quarvel.<version>" as the process's taskbar identity on Windows; call before the
// main window is made. Does nothing elsewhere.
void apply_windows_taskbar_identity();

}  // namespace quarvel::shell
