#include "shell/page_registry.h"

// The pages of this build and the jobs they give the dashboard's start-up timers.
// A page unit declares its entry in its own header and adds it here under its page
// key; a key without an entry opens as its title over an empty panel.

namespace quarvel::shell {

DashboardParts dashboard_parts() {
    DashboardParts parts;
    return parts;
}

}  // namespace quarvel::shell
