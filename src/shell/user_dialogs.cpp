#include "shell/user_dialogs.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>

namespace quarvel::shell {

namespace {

// Qt's paths are UTF-16; std::filesystem converts them to the system's own form.
std::filesystem::path to_path(const QString& file) { return std::filesystem::path(file.toStdU16String()); }

QString from_path(const std::filesystem::path& file) { return QString::fromStdU16String(file.u16string()); }

std::optional<std::filesystem::path> chosen(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    return to_path(file);
}

UserDialogs system_dialogs() {
    return {
        .save_file =
            [](QWidget* parent, const SaveFileRequest& request) {
                const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
                return chosen(QFileDialog::getSaveFileName(parent, request.title,
                                                           QDir(documents).filePath(request.suggested_name),
                                                           request.filter));
            },
        .open_file =
            [](QWidget* parent, const OpenFileRequest& request) {
                return chosen(
                    QFileDialog::getOpenFileName(parent, request.title, from_path(request.start_dir), request.filter));
            },
        .copy_text =
            [](const QString& text) {
                if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
            },
    };
}

UserDialogs& installed() {
    static UserDialogs dialogs = system_dialogs();
    return dialogs;
}

}  // namespace

std::optional<std::filesystem::path> ask_save_file(QWidget* parent, const SaveFileRequest& request) {
    const auto& ask = installed().save_file;
    return ask ? ask(parent, request) : std::nullopt;
}

std::optional<std::filesystem::path> ask_open_file(QWidget* parent, const OpenFileRequest& request) {
    const auto& ask = installed().open_file;
    return ask ? ask(parent, request) : std::nullopt;
}

void copy_to_clipboard(const QString& text) {
    if (const auto& copy = installed().copy_text) copy(text);
}

ScopedUserDialogs::ScopedUserDialogs(UserDialogs replacement) : previous_(std::move(installed())) {
    installed() = std::move(replacement);
}

ScopedUserDialogs::~ScopedUserDialogs() { installed() = std::move(previous_); }

}  // namespace quarvel::shell
