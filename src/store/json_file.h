#pragma once

// The one reader and writer of the program's JSON files under ~/.quarvel. The
// written form is fixed: two-space indent, one member or element per line, a
// space after each colon, non-ASCII as \u escapes, the platform's line ends and
// no line end after the last line.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quarvel::store {

using Json = nlohmann::ordered_json;

// Deeper nesting than any file of ours holds; a file nested deeper is damaged
// (and would otherwise exhaust the stack of whoever walks or writes it).
inline constexpr int MAX_JSON_DEPTH = 64;

// Whether the text nests brackets deeper than `limit`, without parsing it.
bool nests_deeper_than(const std::string& text, int limit);

// The parsed file, or nothing when it is missing, unreadable, malformed, nested
// deeper than MAX_JSON_DEPTH or begins with a byte-order mark. Sweeps the file's
// stale temporary files first, as a save does.
std::optional<Json> read_json_file(const std::filesystem::path& file);

// The parsed text under the same rules.
std::optional<Json> parse_json_text(const std::string& text);

// When `file` is there but holds nothing `usable` accepts, moves it aside to
// "<name>.corrupt" (replacing an older one), so the defaults written after it
// never silently destroy what the user had.
void set_aside_if_damaged(const std::filesystem::path& file, bool (*usable)(const Json&));

std::string stored_text(const Json& json);

// Writes a temporary file of this writer's own beside the file, created afresh,
// and moves it over the file in one step, so a reader or a crash sees either the
// whole old file or the whole new one. Refuses a folder that is a link.
bool write_json_file_atomic(const std::filesystem::path& file, const Json& json);

// Once the program has removed its own folder (an uninstall), nothing may bring it
// back before the process ends: from then on no file inside `folder` is written by
// this process, and write_json_file_atomic refuses such a file. Any thread.
void stop_writing_under(const std::filesystem::path& folder);
bool writing_stopped_under(const std::filesystem::path& path);

// A save killed between writing its temporary file and moving it into place
// leaves that file behind. Older than this, no writer is still using one: a
// save takes moments.
inline constexpr std::chrono::minutes STALE_TEMPORARY_AGE{5};

// Removes the temporary files of `file`'s writers (their name pattern only, and
// plain files only) last written more than STALE_TEMPORARY_AGE ago.
void sweep_stale_temporaries(const std::filesystem::path& file);

}  // namespace quarvel::store
