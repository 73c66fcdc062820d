#include "pages/admin_restart.h"

#include <QLabel>
#include <QPointer>

#include "app/startup.h"
#include "pages/bios_model.h"
#include "pages/tweak_widgets.h"
#include "shell/page_host.h"

namespace quarvel::pages {

void restart_as_admin_from(shell::PageHost& host, QLabel* status) {
    const QPointer<QLabel> line = status;
    const platform::Result result = app::restart_as_admin();
    if (line) show_status(line, result_status(result));
    if (result.ok) host.close_app(CLOSE_AFTER_RESTART);
}

}  // namespace quarvel::pages
