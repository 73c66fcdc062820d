#pragma once

// The few places where a page hands control to the system: asking for a file to
// write, asking for a file to read, putting text on the clipboard. Pages call these
// functions, never QFileDialog or QClipboard, so a test can put its own answers in
// their place (ScopedUserDialogs) and an offscreen run never waits in a modal
// dialog. UI thread only.

#include <filesystem>
#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace quarvel::shell {

struct SaveFileRequest {
    QString title;           // "Export BIOS Info"
    QString suggested_name;  // "bios_info.txt", in the user's documents folder
    QString filter;          // "Text files (*.txt)"
};

struct OpenFileRequest {
    QString title;
    QString filter;  // "Programs (*.exe)"
    std::filesystem::path start_dir;  // empty: the dialog's own choice
};

// The chosen file, or none when the user cancelled.
std::optional<std::filesystem::path> ask_save_file(QWidget* parent, const SaveFileRequest& request);
std::optional<std::filesystem::path> ask_open_file(QWidget* parent, const OpenFileRequest& request);
void copy_to_clipboard(const QString& text);

struct UserDialogs {
    std::function<std::optional<std::filesystem::path>(QWidget*, const SaveFileRequest&)> save_file;
    std::function<std::optional<std::filesystem::path>(QWidget*, const OpenFileRequest&)> open_file;
    std::function<void(const QString&)> copy_text;
};

// Puts `replacement` in place of the system's dialogs and clipboard while it
// lives; a member left empty answers as a cancelled dialog (or drops the text).
class ScopedUserDialogs {
public:
    explicit ScopedUserDialogs(UserDialogs replacement);
    ~ScopedUserDialogs();
    ScopedUserDialogs(const ScopedUserDialogs&) = delete;
    ScopedUserDialogs& operator=(const ScopedUserDialogs&) = delete;

private:
    UserDialogs previous_;
};

}  // namespace quarvel::shell
