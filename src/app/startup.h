#pragma once

// The start sequence shared by every process mode: the auto-elevation rule, the
// elevated relaunch and the choice of mode from the command line.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace quarvel::app {

using Args = std::vector<std::string>;  // position 0 is the program's own path

// Whether the process holds administrator rights; any failure reads as no.
bool is_running_elevated();

// Starts an elevated copy of the program with just `--elevated`; never ends this one.
platform::Result restart_as_admin();

// Runs `start` so that the process it starts is an independent instance of the
// program. Our executable is not unpacked by a launcher that hands private
// variables to its children, so there is nothing to take out of the environment.
template <class Start>
decltype(auto) with_fresh_start_environment(Start&& start) {
    return std::forward<Start>(start)();
}

// True only for the JSON value false of "auto_admin", read straight from
// settings.json; anything else, or no readable file, leaves elevation on.
bool auto_admin_switched_off();

struct ElevationFacts {
    bool windows = false;
    bool elevated = false;
    bool auto_admin_off = false;
};

// The pure decision: whether this start should ask for an elevated copy.
bool should_auto_elevate(const Args& args, const ElevationFacts& facts);

// Asks for the elevated copy when the rule says so; true when this process must end.
bool auto_elevate_on_launch(const Args& args);

// ---------------------------------------------------------------- process modes

// Tweaks: the command line's tweak mode (app/tweak_commands.h).
enum class Mode { NvapiWorker, RevertAllWorker, Tweaks, Desktop };
Mode choose_mode(const Args& args);

struct NvapiRequest {
    std::uint32_t setting_id = 0;
    std::string action;
    std::uint32_t value = 0;  // sent in unsigned decimal, so 2^31 and above fit
    std::string match;
};

// The worker's arguments, or the text of what could not be parsed.
struct NvapiParse {
    bool ok = false;
    NvapiRequest request;
    std::string error;
};
NvapiParse parse_nvapi_worker_args(const Args& args);

// The work behind each worker mode; a build connects what it has.
struct WorkerOperations {
    std::function<std::string(const NvapiRequest&)> nvapi;  // "OK|..." or "ERR|..."
    std::function<void()> revert_all;
};

// Runs a worker mode to its end; the exit code is always 0.
int run_nvapi_worker(const Args& args, const WorkerOperations& operations);
int run_revert_all_worker(const WorkerOperations& operations);

}  // namespace quarvel::app
