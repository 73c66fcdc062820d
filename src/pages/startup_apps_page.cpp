#include "pages/startup_apps_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "apps/startup_programs.h"
#include "pages/tweak_widgets.h"
#include "platform/platform.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "shell/toggle_switch.h"

namespace quarvel::pages {

using shell::qstring;

namespace {

constexpr std::string_view NOT_WINDOWS = "Startup app management is only available on Windows.";
constexpr std::string_view EXPLANATION =
    "Only your own per-user startup entries are shown \xE2\x80\x94 nothing system-wide, so no admin rights are "
    "needed. Turning an entry off moves it into Quarvel's own backup, so turning it back on restores the exact "
    "original command.";
constexpr std::string_view NO_ENTRIES = "No per-user startup entries found.";
constexpr int EXPLANATION_WRAP = 640;
constexpr int COMMAND_WRAP = 460;

QWidget* startup_row(shell::PageHost& host, const apps::StartupProgram& entry, QWidget* parent) {
    auto* card = card_frame(8, "transparent", parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(text_label(qstring(entry.name), {.px = 12, .bold = true}, card));
    auto* command = text_label(qstring(entry.command), {.px = 9, .color = config::COLOR_TEXT_DIM, .wrap = true}, card);
    command->setMaximumWidth(COMMAND_WRAP);
    text->addWidget(command);
    row->addLayout(text, 1);

    auto* toggle = new shell::ToggleSwitch(card);
    toggle->setObjectName(qstring("startup:" + entry.name));
    toggle->setFixedWidth(40);
    toggle->set_on_color(host.accent());
    toggle->setChecked(entry.enabled);
    // The row's name and command as listed: what the switch moves between the keys.
    QObject::connect(toggle, &shell::ToggleSwitch::clicked, toggle, [&host, entry, toggle](bool enable) {
        const platform::Result result = apps::set_startup_program_enabled(entry.name, entry.command, enable);
        host.activity_log().append(apps::startup_switch_log_text(entry.name, enable), result.ok);
        if (!result.ok) toggle->setChecked(!enable);
    });
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    return card;
}

}  // namespace

void render_startup_apps(shell::PageHost& host) {
    shell::PagePanel* page = host.panel();
    QVBoxLayout* column = page->column();
    const TextStyle dim_12{.px = 12, .color = config::COLOR_TEXT_DIM};
    if (!platform::is_windows()) {
        column->addWidget(text_label(qstring(NOT_WINDOWS), dim_12, page->body()));
        return;
    }
    add_paragraph(column, paragraph(qstring(EXPLANATION), {.px = 11, .color = config::COLOR_TEXT_DIM},
                                    EXPLANATION_WRAP, page->body()));
    const std::vector<apps::StartupProgram> entries = apps::list_startup_programs();
    if (entries.empty()) {
        column->addWidget(text_label(qstring(NO_ENTRIES), dim_12, page->body()));
        return;
    }
    for (const apps::StartupProgram& entry : entries) column->addWidget(startup_row(host, entry, page->body()));
}

void add_startup_apps_page(shell::DashboardParts& parts) { parts.pages[STARTUP_APPS_PAGE].render = render_startup_apps; }

}  // namespace quarvel::pages
