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

class WorkPool;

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

// The pictures of the window icon, made on any thread: the cached ICO's images when
// Qt can read it, else the logo at the ICO's sizes; none when there is no logo.
std::vector<QImage> app_icon_images(const std::filesystem::path& config_dir, const std::filesystem::path& logo);

// The window icon from those pictures (UI thread); a null icon when there is no
// logo (windows keep the default icon).
QIcon build_app_icon(const std::filesystem::path& config_dir, const std::filesystem::path& logo);

// Gives a window (the main window, every modal dialog) the logo as its title-bar and
// taskbar icon. Never fails.
void apply_app_icon(QWidget* window);

// The same without holding up the UI thread: the ICO is built or read on `pool`, and
// the window takes the icon on the UI thread once it is ready, unless it is gone by
// then. Later windows reuse it.
void apply_app_icon_soon(QWidget* window, WorkPool& pool);

// "Quarvel.<version>" as the process's taskbar identity on Windows; call before the
// main window is made. Does nothing elsewhere.
void apply_windows_taskbar_identity();

}  // namespace quarvel::shell
