#include "app/worker_operations.h"

#include "graphics/nvapi_worker.h"
#include "platform/nvapi.h"
#include "platform/platform.h"
#include "tweaks/revert_all.h"

namespace quarvel::app {

WorkerOperations worker_operations() {
    // The window that started the worker reads its report and then the
    // applied-state record it leaves behind.
    return {.nvapi =
                [](const NvapiRequest& request) {
                    return graphics::nvapi_worker_run(*platform::current().nvapi, request.setting_id, request.action,
                                                      request.value, request.match);
                },
            .revert_all = tweaks::run_revert_all_worker_job};
}

}  // namespace quarvel::app
