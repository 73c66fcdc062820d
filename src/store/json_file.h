#pragma once

// The one reader and writer of the program's JSON files under ~/.quarvel. The
// written form is fixed: two-space indent, one member or element per line, a
// space after each colon, non-ASCII as \u escapes, the platform's line ends and
// no line end after the last line.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quarvel::store {

using Json = nlohmann::ordered_json;

// The parsed file, or nothing when it is missing, unreadable, malformed or begins
// with a byte-order mark.
std::optional<Json> read_json_file(const std::filesystem::path& file);

std::string stored_text(const Json& json);

// Writes the file in place, creating its folder first.
bool write_json_file(const std::filesystem::path& file, const Json& json);

// Writes `temp` beside the file and moves it over the file in one step, so a
// reader or a crash sees either the whole old file or the whole new one.
bool write_json_file_atomic(const std::filesystem::path& file, const std::filesystem::path& temp, const Json& json);

}  // namespace quarvel::store
