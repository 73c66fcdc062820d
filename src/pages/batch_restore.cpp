#include "pages/batch_restore.h"

#include <memory>
#include <optional>

#include "pages/tweak_widgets.h"
#include "shell/page_host.h"
#include "shell/theme.h"
#include "tweaks/batch_restore_point.h"

namespace quarvel::pages {

using tweaks::BatchRestorePoint;
using tweaks::BatchRestoreStatus;

void run_after_restore_point(shell::PageHost& host, GuardedBatch batch) {
    if (!tweaks::batch_restore_point_wanted(host.prefs())) {
        batch.run();
        return;
    }
    auto shared = std::make_shared<GuardedBatch>(std::move(batch));
    if (shared->show_making) shared->show_making(true);
    host.bg_dashboard(
        [name = shared->name, log = log_to(host)] { return tweaks::restore_point_before_batch(name, log); },
        [&host, shared](std::optional<BatchRestorePoint> point) {
            if (shared->show_making) shared->show_making(false);
            const BatchRestorePoint made =
                point.value_or(BatchRestorePoint{BatchRestoreStatus::failed, "The restore point did not finish."});
            if (made.go_on()) {
                shared->run();
                return;
            }
            const auto ask = tweaks::batch_restore_failed_question(shared->name, made);
            host.confirm_modal(
                shell::qstring(ask.title), shell::qstring(ask.message), [shared] { shared->run(); },
                [&host, shared] { host.activity_log().append(tweaks::batch_declined_log(shared->name), false); });
        });
}

}  // namespace quarvel::pages
