#include "platform/process_start.h"

namespace quarvel::platform {

// POSIX loaders have no search order of this kind to narrow.
void harden_dll_search() {}

}  // namespace quarvel::platform
