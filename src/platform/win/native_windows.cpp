#include "platform/native.h"

namespace quarvel::platform {

bool native_is_windows() { return true; }

}  // namespace quarvel::platform
