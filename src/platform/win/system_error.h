#pragma once

#include <string>

namespace quarvel::platform {

// The system's own description of a Win32 error code, in UTF-8, without the
// trailing line end; "Error <code>." when the system has no text for it.
std::string system_error_text(unsigned long code);

// The description of GetLastError() at the moment of the call.
std::string last_error_text();

}  // namespace quarvel::platform
