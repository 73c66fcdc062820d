#pragma once

// System libraries the program loads when it first needs them, from System32
// only. They stay out of the executables' import tables: the loader resolves
// those before main can restrict the search, and a DLL that is not one of the
// system's known DLLs is looked for beside the executable first, so a copy
// planted there (say in Downloads) would run, elevated after the prompt.

#include <windows.h>

namespace quarvel::platform {

// The library from System32, or null when it is not there. Never unloaded.
inline HMODULE system_library(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The function `name` of `library` as the pointer type `Function`; null when the
// library or the function is missing.
template <class Function>
Function system_function(HMODULE library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Sets `function` to the function `name` of `library`; false (and null) when the
// library or the function is missing.
template <class Function>
bool load_function(HMODULE library, Function& function, const char* name) {
    function = system_function<Function>(library, name);
    return function != nullptr;
}

}  // namespace quarvel::platform
