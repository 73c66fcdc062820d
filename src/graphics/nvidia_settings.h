#pragma once

// The eight NVIDIA driver profile settings the Graphics page applies in the driver's
// base profile, and the parent's side of the NVAPI worker: every driver call runs in
// a child process of the program's own executable, which writes one result line
// into a temporary file. Callers record results as "gpu:<setting key>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "tweaks/tweak_footprint.h"

namespace quarvel::graphics {

struct DrsSetting {
    std::string key;
    std::uint32_t id = 0;     // the driver's setting identifier
    std::uint32_t apply = 0;  // the value written, and expected back
    std::vector<std::string> match;  // lower-case name fragments for the look-up by name
    std::string label;
};

// In the Graphics page's order.
extern const std::vector<DrsSetting> NVIDIA_DRS_SETTINGS;

// The row of a key; throws std::invalid_argument for a key that is not in the table.
const DrsSetting& drs_setting(std::string_view key);

struct NvapiCallResult {
    bool ok = false;
    std::string message;
    std::optional<std::int64_t> value;  // what the driver reported after an apply

    friend bool operator==(const NvapiCallResult&, const NvapiCallResult&) = default;
};

// How long the parent waits for one worker before it kills it.
inline constexpr double NVAPI_WORKER_TIMEOUT_SECONDS = 25.0;

// Applies ("apply") or reverts (any other action) one setting through a worker and
// reads its answer. Blocks for up to the worker's time limit: never on the UI
// thread. One worker runs at a time in this process, since each loads and saves
// the whole driver store. Throws std::invalid_argument for an unknown key.
NvapiCallResult run_nvapi_setting(const std::string& setting_key, const std::string& action);

// The program's own executable with `args` after it.
platform::Args nvapi_worker_command(const platform::Args& args);

// The worker's arguments for one call: "--nvapi-worker", the id as 0x-hex, the
// action, the value in (unsigned) decimal, the result file and the match text.
platform::Args nvapi_worker_args(const DrsSetting& setting, const std::string& action, const std::string& result_file);

// The worker command lines of a setting's apply and revert, and the value the
// driver holds before a change as the change journal keeps it (read and put back
// through workers too).
tweaks::TweakFootprint nvidia_setting_footprint(const DrsSetting& setting);

// What a finished worker's result line means for the caller.
NvapiCallResult read_nvapi_result(const DrsSetting& setting, const std::string& action, const std::string& line,
                                  int exit_code);

}  // namespace quarvel::graphics
