#include "app/worker_operations.h"

#include "graphics/nvapi_worker.h"
#include "platform/nvapi.h"
#include "platform/platform.h"
#include "tweaks/revert_all.h"

namespace quarvel::app {

WorkerOperations worker_operations() {
    // The worker's result list has no reader: the applied-state record it leaves
    // behind is its report.
    return {.nvapi =
                [](const NvapiRequest& request) {
                    return graphics::nvapi_worker_run(*platform::current().nvapi, request.setting_id, request.action,
                                                      request.value, request.match);
                },
            .revert_all = [] { tweaks::revert_all_quarvel_changes(); }};
}

}  // namespace quarvel::app
