#include "platform/console.h"

namespace quarvel::platform {

void attach_parent_console() {}

}  // namespace quarvel::platform
