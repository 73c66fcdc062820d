#pragma once

#include "app/startup.h"

namespace quarvel::app {

// The work behind each worker mode, as this build connects it.
WorkerOperations worker_operations();

}  // namespace quarvel::app
