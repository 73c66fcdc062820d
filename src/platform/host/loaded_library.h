#pragma once

// A system library loaded the first time it is needed instead of with the program,
// and the functions taken from it by name. It stays loaded for the rest of the
// process, as a linked library would, and binds its own symbols lazily, as one
// would too.

#include <dlfcn.h>

namespace quarvel::platform {

// Null when the library cannot be found or loaded.
inline void* load_library(const char* soname) { return dlopen(soname, RTLD_LAZY | RTLD_LOCAL); }

// False, with `function` null, when the library has no such function.
template <typename Function>
bool take_function(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace quarvel::platform
