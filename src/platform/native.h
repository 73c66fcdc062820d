#pragma once

// Factories of the real platform's parts. Each is defined once per build: in
// platform/win/ for Windows and in platform/host/ elsewhere (the clock is shared).

#include <memory>

#include "platform/system.h"

namespace quarvel::platform {

bool native_is_windows();
std::shared_ptr<Processes> make_native_processes();
std::shared_ptr<Registry> make_native_registry();
std::shared_ptr<Elevation> make_native_elevation();
std::shared_ptr<Shell> make_native_shell();
std::shared_ptr<Files> make_native_files();
std::shared_ptr<Clock> make_native_clock();
std::shared_ptr<Http> make_native_http();
std::shared_ptr<Crypto> make_native_crypto();
std::shared_ptr<Metrics> make_native_metrics();
std::shared_ptr<Net> make_native_net();
std::shared_ptr<Nvapi> make_native_nvapi();

}  // namespace quarvel::platform
