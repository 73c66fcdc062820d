#include "app/worker_operations.h"

#include "tweaks/revert_all.h"

namespace quarvel::app {

WorkerOperations worker_operations() {
    // The worker's result list has no reader: the applied-state record it leaves
    // behind is its report.
    return {.nvapi = {}, .revert_all = [] { tweaks::revert_all_quarvel_changes(); }};
}

}  // namespace quarvel::app
