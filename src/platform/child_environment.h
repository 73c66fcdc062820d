#pragma once

#include <string>

#include "platform/system.h"

namespace quarvel::platform {

// Why these variables cannot be handed to a child ("" when they can): a name must
// be non-empty without "=" or a NUL, a value without a NUL, as Windows keeps them.
std::string child_environment_error(const ChildEnvironment& environment);

}  // namespace quarvel::platform
