#pragma once

// Writing a file that nobody else can have prepared: the program's own records
// are written by the elevated process too, in a folder the user's programs can
// write, so a name planted there in advance (a file, or a link pointing
// elsewhere) must never be opened and written through.

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace quarvel::platform {

// Whether the entry itself is a symbolic link, junction or other reparse point.
bool is_link(const std::filesystem::path& path);

// Creates `file` afresh and writes `text` into it, flushed to the disk. Fails,
// touching nothing, when anything already has that name (a link included) or
// when the folder holding it is itself a link.
Result write_new_file(const std::filesystem::path& file, std::string_view text);

}  // namespace quarvel::platform
