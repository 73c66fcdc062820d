#pragma once

namespace quarvel::platform {

// The first call of main(): restricts where DLLs are loaded from to System32 on
// Windows, so no library planted beside the program or in the working folder is
// ever picked up. Does nothing on other systems.
void harden_dll_search();

}  // namespace quarvel::platform
