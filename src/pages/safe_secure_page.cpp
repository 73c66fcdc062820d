#include "pages/safe_secure_page.h"

#include "pages/repair_boost_model.h"
#include "pages/tweak_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"

namespace quarvel::pages {

void render_safe_secure(shell::PageHost& host) {
    shell::PagePanel* page = host.panel();
    add_paragraph(page->column(), paragraph(shell::qstring(SAFE_SECURE_TEXT), {.px = 12, .color = config::COLOR_TEXT},
                                            640, page->body()));
}

void add_safe_secure_page(shell::DashboardParts& parts) { parts.pages["safe_secure"].render = render_safe_secure; }

}  // namespace quarvel::pages
