#pragma once

// The NVAPI worker's one run: a single action on a single setting of the driver's
// base profile, answered as one result line ("OK|<name>|<value>", "OK|restored|-1",
// "OK|already-default|-1" or "ERR|<message>"). It runs only inside the worker
// process; every failure becomes an "ERR|" line.

#include <cstdint>
#include <string>

#include "platform/nvapi.h"

namespace quarvel::graphics {

// "apply" writes `value` and reads it back; "revert" restores the driver's default;
// any other action only reads the setting. `match` holds "|"-separated name
// fragments for finding the setting by name when the driver does not know the id.
std::string nvapi_worker_run(platform::Nvapi& nvapi, std::uint32_t setting_id, const std::string& action,
                             std::uint32_t value, const std::string& match);

}  // namespace quarvel::graphics
