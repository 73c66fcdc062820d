#include "platform/native.h"

namespace quarvel::platform {

std::shared_ptr<System> make_native_system() {
    auto system = std::make_shared<System>();
    system->windows = native_is_windows();
    system->processes = make_native_processes();
    system->registry = make_native_registry();
    system->elevation = make_native_elevation();
    system->shell = make_native_shell();
    system->files = make_native_files();
    system->clock = make_native_clock();
    system->http = make_native_http();
    system->crypto = make_native_crypto();
    system->metrics = make_native_metrics();
    system->net = make_native_net();
    system->nvapi = make_native_nvapi();
    return system;
}

}  // namespace quarvel::platform
