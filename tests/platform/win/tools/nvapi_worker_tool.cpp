// The program's NVAPI worker mode on its own, for the Windows tests that start the
// worker as a real child process: the test's stand-in for the program's executable.
#include "app/startup.h"
#include "app/worker_operations.h"
#include "platform/platform.h"
#include "platform/process_environment.h"
#include "platform/process_start.h"

int main(int argc, char** argv) {
    using namespace quarvel;
    platform::harden_dll_search();
    platform::install(platform::make_native_system());
    const app::Args args = platform::process_arguments(argc, argv);
    if (app::choose_mode(args) != app::Mode::NvapiWorker) return 2;
    return app::run_nvapi_worker(args, app::worker_operations());
}
