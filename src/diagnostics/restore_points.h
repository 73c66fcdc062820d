#pragma once

// Windows restore points: listing them (Get-ComputerRestorePoint), creating one
// (Checkpoint-Computer), restoring to one (Restore-Computer) and deleting them
// through the Volume Shadow Copy service (vssadmin), on the C: volume only.
//
// Windows has no command that deletes one restore point, so deleting one finds the
// shadow copy whose creation time lies nearest the point's, within
// SHADOW_MATCH_WINDOW, and refuses when none does.
//
// Every function but format_restore_time starts a console tool and blocks on it:
// call them off the UI thread. Off Windows the list is empty and every action is
// (false, "Windows only.").

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace quarvel::diagnostics {

using platform::Result;

struct RestorePoint {
    std::optional<std::int64_t> sequence;  // SequenceNumber
    std::string description;               // "Restore point" when Windows has none
    // Creation time as .NET's round-trip text: local wall-clock time, up to seven
    // fraction digits and its offset (2025-01-31T14:05:09.0000000+01:00).
    std::optional<std::string> created_iso;

    friend bool operator==(const RestorePoint&, const RestorePoint&) = default;
};

inline constexpr std::string_view UNNAMED_RESTORE_POINT = "Restore point";
inline constexpr std::string_view DEFAULT_RESTORE_DESCRIPTION = "Quarvel backup";
inline constexpr std::string_view UNKNOWN_DATE = "Unknown date";

inline constexpr std::chrono::seconds LIST_RESTORE_POINTS_TIMEOUT{15};
// Windows may take this long to write a point.
inline constexpr std::chrono::seconds CREATE_RESTORE_POINT_TIMEOUT{90};
inline constexpr std::chrono::seconds RESTORE_TIMEOUT{30};
inline constexpr std::chrono::seconds DELETE_ALL_TIMEOUT{30};
inline constexpr std::chrono::seconds SHADOW_COPY_TIMEOUT{20};
// A shadow copy belongs to a point when created less than this before or after it.
inline constexpr std::chrono::seconds SHADOW_MATCH_WINDOW{180};

inline constexpr std::string_view CREATE_REFUSED =
    "Needs administrator rights \xE2\x80\x94 use Settings > Restart as Admin. Windows also only allows one restore "
    "point every 24 hours by default.";
inline constexpr std::string_view RESTORE_STARTED = "Restore started \xE2\x80\x94 your PC will restart shortly.";
inline constexpr std::string_view DELETED_ALL = "Deleted all restore points on C:.";
inline constexpr std::string_view DELETED_ONE = "Deleted this restore point.";
inline constexpr std::string_view MISSING_CREATION_DATE = "Missing creation date for this restore point.";
inline constexpr std::string_view UNREADABLE_CREATION_DATE = "Couldn't parse this restore point's date.";
inline constexpr std::string_view NO_MATCHING_SHADOW_COPY =
    "Couldn't confidently match this restore point to a shadow copy \xE2\x80\x94 use \"Delete All\" or Windows' "
    "built-in System Restore instead.";

// In the order Windows gives them; empty when the listing fails in any way.
std::vector<RestorePoint> list_restore_points();

// "January 31, 2025 at 02:05 PM": the text's own wall-clock time, its offset not
// applied. "Unknown date" for no text or text that does not parse. Any system.
std::string format_restore_time(const std::optional<std::string>& created_iso);

// How a create ended. too_soon: Windows already holds a point younger than its
// creation frequency (24 hours unless changed) and made none.
enum class CreateStatus { created, too_soon, failed };

struct CreateResult : Result {
    CreateStatus status = CreateStatus::failed;
};

// The description, with "Quarvel backup" for an empty one and every double quote
// made a single quote, as Windows will store it.
std::string restore_description(std::string_view text);

// Creates a point under restore_description(description); the message names it
// on success, says why not otherwise.
CreateResult create_restore_point(std::string_view description);

// Restores Windows to the point with this sequence number; Windows then restarts.
Result restore_to_point(std::int64_t sequence);

Result delete_all_restore_points();

// Deletes the shadow copy made with the point created at this time.
Result delete_restore_point(const std::optional<std::string>& created_iso);

// ---------------------------------------------------------------- text readers

// The wall-clock time of a round-trip text, offset dropped, in 100 ns ticks: 1 to 7
// fraction digits (or none), then an offset, Z or nothing.
using WallTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using WallTime = std::chrono::sys_time<WallTicks>;
std::optional<WallTime> parse_iso_wall_time(std::string_view text);

// The US form vssadmin prints: 1/31/2025 2:05:09 PM.
std::optional<WallTime> parse_shadow_time(std::string_view text);

struct ShadowCopy {
    std::string id;
    std::optional<WallTime> created;

    friend bool operator==(const ShadowCopy&, const ShadowCopy&) = default;
};

// The copies of a `vssadmin list shadows` listing with their creation times, read
// from the set's "Contained N shadow copies at creation time:" line or from a
// copy's own "Creation Time:" line, whichever the listing has.
std::vector<ShadowCopy> read_shadow_listing(std::string_view listing);

// The id of the copy created nearest `point`, if less than SHADOW_MATCH_WINDOW away.
std::optional<std::string> matching_shadow_copy(const std::vector<ShadowCopy>& copies, WallTime point);

}  // namespace quarvel::diagnostics
