#pragma once

#include <string>
#include <string_view>

namespace quarvel::platform {

// Trims ASCII white space (space, tab, CR, LF, VT, FF) from both ends.
std::string trim(std::string_view text);

// CR LF and lone CR become LF.
std::string normalize_line_ends(std::string_view text);

}  // namespace quarvel::platform

#include <filesystem>

namespace quarvel::platform {

// Paths and UTF-8 text: a std::string is UTF-8 everywhere in the program, while
// a narrow path on Windows would be read in the ANSI code page.
std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);

}  // namespace quarvel::platform
