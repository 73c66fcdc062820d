#include "pages/safe_secure_page.h"

#include "pages/repair_boost_model.h"
#include "pages/tweak_widgets.h"
#include "shell/dashboard.h"
#include "shell/page_panel.h"
#include "shell/theme.h"

namespace quarvel::pages {

void render_safe_secure(shell::Dashboard& dash) {
    shell::PagePanel* page = dash.panel();
    add_paragraph(page->column(), paragraph(shell::qstring(SAFE_SECURE_TEXT), {.px = 12, .color = config::COLOR_TEXT},
                                            640, page->body()));
}

void add_safe_secure_page(shell::DashboardParts& parts) { parts.pages["safe_secure"].render = render_safe_secure; }

}  // namespace quarvel::pages
