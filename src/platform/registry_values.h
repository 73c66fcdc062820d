#pragma once

// Which values a registry value type can hold, as Windows stores them: the one
// rule the Win32 registry and the simulated PC both refuse a write by.

#include <string>

#include "platform/system.h"

namespace quarvel::platform {

// Why `value` cannot be stored as `type`, or empty when it can.
std::string reg_value_problem(RegType type, const RegValue& value);

}  // namespace quarvel::platform
