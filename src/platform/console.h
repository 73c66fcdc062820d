#pragma once

namespace quarvel::platform {

// For the command line's modes of a windowed program: on Windows such a process has
// no console of its own, so it takes over the console of the shell that started it
// (when there is one) for whichever of its standard output and error is not already
// sent elsewhere, and writes UTF-8 to it. Elsewhere the standard streams are the
// terminal's already, and this does nothing.
void attach_parent_console();

}  // namespace quarvel::platform
