#include <windows.h>

#include "platform/process_start.h"

namespace quarvel::platform {

void harden_dll_search() {
    // Libraries the program or the system loads by name come from System32 only,
    // never from the program's folder, the working folder or the search path.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace quarvel::platform
