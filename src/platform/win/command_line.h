#pragma once

// How an argument vector becomes one Windows command line, and which file a
// program name means. Pure functions on UTF-8 text, tested as tables.

#include <string>
#include <string_view>

#include "platform/system.h"

namespace quarvel::platform {

// One argument written so that the C runtime's parser (and CommandLineToArgvW)
// gives it back unchanged: left bare when it holds no blank and no quote and is
// not empty, otherwise quoted, with backslashes doubled before a quote and at the end.
std::string quote_argument(std::string_view argument);

// `program` in plain quotes (the runtime reads position 0 without escapes, and a
// Windows path cannot hold a quote), then args[1...] each quoted. args[0] is the
// name the caller gave, which `program` replaces.
std::string build_command_line(std::string_view program, const Args& args);

// A name with a path separator or a drive is a file and is used as it is. A bare
// name is a system tool in `system32`: PowerShell in its own folder, everything
// else as <name>.exe. The search path is never consulted.
std::string resolve_program(std::string_view name, std::string_view system32);

}  // namespace quarvel::platform
