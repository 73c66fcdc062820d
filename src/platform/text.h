#pragma once

#include <string>
#include <string_view>

namespace quarvel::platform {

// Trims ASCII white space (space, tab, CR, LF, VT, FF) from both ends.
std::string trim(std::string_view text);

// CR LF and lone CR become LF.
std::string normalize_line_ends(std::string_view text);

}  // namespace quarvel::platform
