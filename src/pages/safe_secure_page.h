#pragma once

// The Safe & Secure page: one paragraph on what the program changes and what it
// never touches.

#include "shell/page_registry.h"

namespace quarvel::shell {
class PageHost;
}

namespace quarvel::pages {

void render_safe_secure(shell::PageHost& host);

// Registers safe_secure.
void add_safe_secure_page(shell::DashboardParts& parts);

}  // namespace quarvel::pages
