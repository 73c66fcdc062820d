#include "shell/user_dialogs.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include "theme_test_app.h"

namespace quarvel::shell {
namespace {

TEST(UserDialogs, AReplacementAnswersForItsScopeAndTheOneBeforeComesBack) {
    testing::theme_test_app();
    QWidget page;
    std::vector<QString> asked;
    std::vector<QString> copied;
    ScopedUserDialogs outer({
        .save_file =
            [&](QWidget* parent, const SaveFileRequest& request) -> std::optional<std::filesystem::path> {
                EXPECT_EQ(parent, &page);
                asked.push_back(request.title + " " + request.suggested_name);
                return std::filesystem::path(u8"/home/nova/Documents/bios_info \u00e9.txt");
            },
        .copy_text = [&](const QString& text) { copied.push_back(text); },
    });
    {
        ScopedUserDialogs inner({.save_file = [](QWidget*, const SaveFileRequest&) { return std::nullopt; }});
        EXPECT_FALSE(ask_save_file(&page, {.title = "Export", .suggested_name = "inner.txt"}));
        copy_to_clipboard("dropped: the inner scope has no clipboard");
    }
    EXPECT_EQ(ask_save_file(&page, {.title = "Export BIOS Info", .suggested_name = "bios_info.txt"}),
              std::filesystem::path(u8"/home/nova/Documents/bios_info \u00e9.txt"));
    EXPECT_FALSE(ask_open_file(&page, {.title = "Add game"}));  // none given: cancelled
    copy_to_clipboard("PC scan report");
    EXPECT_EQ(asked, (std::vector<QString>{"Export BIOS Info bios_info.txt"}));
    EXPECT_EQ(copied, (std::vector<QString>{"PC scan report"}));
}

TEST(UserDialogs, WithoutAReplacementTextGoesToTheSystemClipboard) {
    testing::theme_test_app();
    copy_to_clipboard("Quarvel report");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Quarvel report");
}

}  // namespace
}  // namespace quarvel::shell
