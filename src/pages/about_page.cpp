#include "pages/about_page.h"

#include <any>
#include <cmath>

#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "diagnostics/system_tools.h"
#include "pages/about_model.h"
#include "pages/tweak_widgets.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/quarvel_app.h"
#include "shell/theme.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qstring;

namespace {

constexpr const char* SYSINFO_CACHE_KEY = "sysinfo";
constexpr int STATEMENT_WRAP = 600;

shell::WindowSize in_screen_pixels(QSize logical, double scaling) {
    return {static_cast<int>(std::lround(logical.width() * scaling)),
            static_cast<int>(std::lround(logical.height() * scaling))};
}

WindowGeometry window_geometry(const QWidget* window) {
    // The main window's own measure when the page sits in it, the widget's otherwise (tests).
    const auto* app = qobject_cast<const shell::QuarvelApp*>(window);
    const double scaling = app ? app->window_scaling() : window->devicePixelRatioF();
    const QScreen* screen = window->screen();
    return {in_screen_pixels(window->size(), scaling),
            screen ? in_screen_pixels(screen->size(), screen->devicePixelRatio()) : shell::WindowSize{},
            scaling, shell::configured_window_size()};
}

QLabel* build_running_on(PageHost& host, QWidget* parent) {
    const TextStyle style{.px = 10, .color = config::COLOR_TEXT_DIM};
    auto* line = text_label({}, style, parent);
    line->setObjectName("aboutRunningOn");
    const auto cached = host.cache().find(SYSINFO_CACHE_KEY);
    if (const auto* info = cached != host.cache().end() ? std::any_cast<diagnostics::SystemInfo>(&cached->second)
                                                        : nullptr) {
        line->setText(qstring(running_on_line(*info)));
        return line;
    }
    const QPointer<QLabel> view = line;
    host.bg([] { return diagnostics::get_system_info(); },
            [&host, view](std::optional<diagnostics::SystemInfo> info) {
                if (!info) return;
                host.cache()[SYSINFO_CACHE_KEY] = *info;
                if (view) view->setText(qstring(running_on_line(*info)));
            });
    return line;
}

}  // namespace

void render_about(PageHost& host) {
    shell::PagePanel* page = host.panel();
    QWidget* body = page->body();
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    page->column()->addLayout(column);

    column->addWidget(shell::logo_with_glow(body, 72), 0, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(text_label(qstring(config::APP_NAME), {.px = 20, .bold = true}, body), 0, Qt::AlignLeft);
    column->addWidget(text_label(qstring(version_line()), {.px = 11, .color = config::COLOR_TEXT_DIM}, body), 0,
                      Qt::AlignLeft);
    column->addSpacing(16);
    add_paragraph(column, paragraph(qstring(ABOUT_STATEMENT), {.px = 12}, STATEMENT_WRAP, body));
    column->addSpacing(16);
    column->addWidget(build_running_on(host, body), 0, Qt::AlignLeft);
    column->addSpacing(4);
    auto* geometry = text_label(qstring(geometry_line(window_geometry(host.dialog_parent()->window()))),
                                {.px = 10, .color = config::COLOR_TEXT_DIM}, body);
    geometry->setObjectName("aboutGeometry");
    column->addWidget(geometry, 0, Qt::AlignLeft);
    page->column()->addStretch();
}

void add_about_page(shell::DashboardParts& parts) { parts.pages[std::string(ABOUT_PAGE)].render = render_about; }

}  // namespace quarvel::pages
