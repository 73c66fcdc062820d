#include "diagnostics/restore_points.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/text.h"
#include "tweaks/tool_output.h"

namespace quarvel::diagnostics {

namespace {

using namespace std::chrono;
using platform::NEEDS_ADMIN;
using platform::WINDOWS_ONLY;

constexpr const char* LIST_SCRIPT =
    "$p = Get-ComputerRestorePoint | Select-Object SequenceNumber, Description, "
    "@{Name='CreatedIso';Expression={([Management.ManagementDateTimeConverter]::ToDateTime($_.CreationTime))."
    "ToString('o')}}; $p | ConvertTo-Json -Compress";

// Our own table: the C library's month names follow the locale.
constexpr std::array<const char*, 12> MONTH_NAMES{"January", "February", "March",     "April",   "May",      "June",
                                                  "July",    "August",   "September", "October", "November", "December"};

// What vssadmin prints for a volume without shadow copies, whatever its exit code.
constexpr std::string_view NO_SHADOW_COPIES = "No items found that satisfy the query.";

double seconds_of(seconds limit) { return duration<double>(limit).count(); }

// ---- reading fixed-width fields

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Between min and max digits, as a number.
    std::optional<int> digits(std::size_t min, std::size_t max) {
        std::size_t n = 0;
        while (n < max && pos_ + n < text_.size() && platform::is_ascii_digit(text_[pos_ + n])) ++n;
        if (n < min) return std::nullopt;
        int value = 0;
        std::from_chars(text_.data() + pos_, text_.data() + pos_ + n, value);
        pos_ += n;
        return value;
    }
    bool skip(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool skip_word(std::string_view word) {
        if (platform::ascii_lower(text_.substr(pos_, word.size())) != word) return false;
        pos_ += word.size();
        return true;
    }
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    std::size_t left() const { return text_.size() - pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::optional<WallTime> wall_time(int year, int month, int day, int hour, int minute, int second, WallTicks fraction) {
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return WallTime{sys_days{date}} + hours{hour} + minutes{minute} + seconds{second} + fraction;
}

// The point's own wall clock as calendar fields.
struct WallFields {
    year_month_day date;
    hh_mm_ss<minutes> time;
};

WallFields fields_of(WallTime moment) {
    const sys_days day = floor<days>(moment);
    return {year_month_day{day}, hh_mm_ss<minutes>{floor<minutes>(moment - day)}};
}

std::string two_digits(long value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// ---- Checkpoint-Computer

// With -WarningAction Stop, the frequency warning comes back as a stopped-command
// error whose first line carries the warning after "...is set to Stop: ".
std::optional<std::string> frequency_refusal(const std::string& text) {
    if (text.find("WarningPreference") == std::string::npos) return std::nullopt;
    const std::string first_line = text.substr(0, text.find('\n'));
    const std::string marker = "set to Stop: ";
    const std::size_t start = first_line.find(marker);
    std::string warning = start == std::string::npos ? first_line : first_line.substr(start + marker.size());
    // Its first sentence says it; the rest explains the registry value behind it.
    const std::size_t sentence_end = warning.find(". ");
    if (sentence_end != std::string::npos) warning.resize(sentence_end + 1);
    return platform::trim(warning);
}

std::string create_script(const std::string& description) {
    // -WarningAction Stop: inside the frequency limit Windows only warns and exits
    // 0 without making a point, which would read as success.
    return "Checkpoint-Computer -Description " + platform::ps_quote(description) +
           " -RestorePointType 'MODIFY_SETTINGS' -WarningAction Stop";
}

RestorePoint point_from(const nlohmann::json& item) {
    RestorePoint point;
    const auto sequence = item.find("SequenceNumber");
    if (sequence != item.end() && sequence->is_number_integer()) point.sequence = sequence->get<std::int64_t>();
    const auto description = item.find("Description");
    if (description != item.end() && description->is_string()) point.description = description->get<std::string>();
    if (platform::trim(point.description).empty()) point.description = UNNAMED_RESTORE_POINT;
    const auto created = item.find("CreatedIso");
    if (created != item.end() && created->is_string() && !created->get<std::string>().empty()) {
        point.created_iso = created->get<std::string>();
    }
    return point;
}

// vssadmin prints its errors after a two-line banner, wrapped at the console's
// width: the error, as one line, is what the user needs.
std::string vssadmin_words(const Result& run, std::string_view fallback) {
    std::istringstream lines(run.message);
    std::string words;
    for (std::string raw; std::getline(lines, raw);) {
        const std::string line = platform::trim(raw);
        if (line.empty() || line.starts_with("vssadmin ") || line.starts_with("(C) Copyright")) continue;
        words += (words.empty() ? "" : " ") + line;
    }
    return words.empty() ? std::string(fallback) : words;
}

std::string after_colon(const std::string& line) { return platform::trim(line.substr(line.find(':') + 1)); }

bool starts_with_ci(const std::string& line, std::string_view prefix) {
    return platform::ascii_lower(line.substr(0, prefix.size())) == prefix;
}

}  // namespace

// ---------------------------------------------------------------- text readers

std::optional<WallTime> parse_iso_wall_time(std::string_view text) {
    Cursor at(text);
    const auto year = at.digits(4, 4);
    if (!year || !at.skip('-')) return std::nullopt;
    const auto month = at.digits(2, 2);
    if (!month || !at.skip('-')) return std::nullopt;
    const auto day = at.digits(2, 2);
    if (!day || !at.skip('T')) return std::nullopt;
    const auto hour = at.digits(2, 2);
    if (!hour || !at.skip(':')) return std::nullopt;
    const auto minute = at.digits(2, 2);
    if (!minute || !at.skip(':')) return std::nullopt;
    const auto second = at.digits(2, 2);
    if (!second) return std::nullopt;
    WallTicks fraction{0};
    if (at.skip('.')) {
        std::int64_t ticks = 0;
        int count = 0;
        for (; count < 7; ++count) {
            const auto digit = at.digits(1, 1);
            if (!digit) break;
            ticks = ticks * 10 + *digit;
        }
        if (count == 0) return std::nullopt;
        for (int i = count; i < 7; ++i) ticks *= 10;
        fraction = WallTicks{ticks};
    }
    if (at.skip('Z')) {
    } else if (at.skip('+') || at.skip('-')) {
        const auto offset_hours = at.digits(2, 2);
        if (!offset_hours || !at.skip(':') || !at.digits(2, 2) || *offset_hours > 14) return std::nullopt;
    }
    if (at.left() != 0) return std::nullopt;
    return wall_time(*year, *month, *day, *hour, *minute, *second, fraction);
}

std::optional<WallTime> parse_shadow_time(std::string_view text) {
    Cursor at(text);
    at.skip_blanks();
    const auto month = at.digits(1, 2);
    if (!month || !at.skip('/')) return std::nullopt;
    const auto day = at.digits(1, 2);
    if (!day || !at.skip('/')) return std::nullopt;
    const auto year = at.digits(4, 4);
    if (!year) return std::nullopt;
    at.skip_blanks();
    const auto hour = at.digits(1, 2);
    if (!hour || !at.skip(':')) return std::nullopt;
    const auto minute = at.digits(2, 2);
    if (!minute || !at.skip(':')) return std::nullopt;
    const auto second = at.digits(2, 2);
    if (!second) return std::nullopt;
    at.skip_blanks();
    const bool pm = at.skip_word("pm");
    if (!pm && !at.skip_word("am")) return std::nullopt;
    at.skip_blanks();
    if (at.left() != 0 || *hour < 1 || *hour > 12) return std::nullopt;
    const int hour24 = *hour % 12 + (pm ? 12 : 0);
    return wall_time(*year, *month, *day, hour24, *minute, *second, WallTicks{0});
}

std::vector<ShadowCopy> read_shadow_listing(std::string_view listing) {
    std::vector<ShadowCopy> copies;
    std::optional<WallTime> set_time;  // of the set whose copies follow
    std::istringstream lines{std::string(listing)};
    for (std::string raw; std::getline(lines, raw);) {
        const std::string line = platform::trim(raw);
        if (starts_with_ci(line, "contents of shadow copy set id:")) {
            set_time.reset();
        } else if (starts_with_ci(line, "contained ")) {
            const std::size_t at = platform::ascii_lower(line).find("creation time:");
            set_time = at == std::string::npos ? std::nullopt : parse_shadow_time(line.substr(at + 14));
        } else if (starts_with_ci(line, "shadow copy id:")) {
            copies.push_back({after_colon(line), set_time});
        } else if (starts_with_ci(line, "creation time:") && !copies.empty()) {
            // A copy's own line: it wins over its set's, and an unreadable one is passed over.
            if (auto own = parse_shadow_time(after_colon(line))) copies.back().created = own;
        }
    }
    return copies;
}

std::optional<std::string> matching_shadow_copy(const std::vector<ShadowCopy>& copies, WallTime point) {
    const ShadowCopy* nearest = nullptr;
    WallTicks nearest_gap{0};
    for (const ShadowCopy& copy : copies) {
        if (!copy.created || copy.id.empty()) continue;
        const WallTicks gap = abs(*copy.created - point);
        if (gap >= SHADOW_MATCH_WINDOW) continue;
        if (!nearest || gap < nearest_gap) {
            nearest = &copy;
            nearest_gap = gap;
        }
    }
    if (!nearest) return std::nullopt;
    return nearest->id;
}

// ---------------------------------------------------------------- display

std::string format_restore_time(const std::optional<std::string>& created_iso) {
    if (!created_iso) return std::string(UNKNOWN_DATE);
    const auto moment = parse_iso_wall_time(*created_iso);
    if (!moment) return std::string(UNKNOWN_DATE);
    const WallFields at = fields_of(*moment);
    const long hour24 = at.time.hours().count();
    const long hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    return std::string(MONTH_NAMES[static_cast<unsigned>(at.date.month()) - 1]) + " " +
           two_digits(static_cast<unsigned>(at.date.day())) + ", " + std::to_string(static_cast<int>(at.date.year())) +
           " at " + two_digits(hour12) + ":" + two_digits(at.time.minutes().count()) + (hour24 < 12 ? " AM" : " PM");
}

// ---------------------------------------------------------------- the actions

std::vector<RestorePoint> list_restore_points() {
    if (!platform::is_windows()) return {};
    const Result listing = platform::run_powershell(LIST_SCRIPT, seconds_of(LIST_RESTORE_POINTS_TIMEOUT));
    if (!listing.ok || platform::trim(listing.message).empty()) return {};
    const nlohmann::json parsed = nlohmann::json::parse(listing.message, nullptr, false);
    std::vector<RestorePoint> points;
    // ConvertTo-Json prints a lone point as an object, not a list of one.
    if (parsed.is_object()) {
        points.push_back(point_from(parsed));
    } else if (parsed.is_array()) {
        for (const auto& item : parsed) {
            if (item.is_object()) points.push_back(point_from(item));
        }
    }
    return points;
}

std::string restore_description(std::string_view text) {
    std::string description = platform::trim(text).empty() ? std::string(DEFAULT_RESTORE_DESCRIPTION) : std::string(text);
    std::replace(description.begin(), description.end(), '"', '\'');
    return description;
}

CreateResult create_restore_point(std::string_view description) {
    if (!platform::is_windows()) return {{false, WINDOWS_ONLY}, CreateStatus::failed};
    const std::string stored = restore_description(description);
    const Result run = platform::run_powershell(create_script(stored), seconds_of(CREATE_RESTORE_POINT_TIMEOUT));
    if (run.ok) return {{true, "Created restore point \"" + stored + "\"."}, CreateStatus::created};
    if (auto refusal = frequency_refusal(run.message)) return {{false, *refusal}, CreateStatus::too_soon};
    return {{false, tweaks::message_or(run, std::string(CREATE_REFUSED))}, CreateStatus::failed};
}

Result restore_to_point(std::int64_t sequence) {
    if (!platform::is_windows()) return {false, WINDOWS_ONLY};
    const Result run = platform::run_powershell(
        "Restore-Computer -RestorePoint " + std::to_string(sequence) + " -Confirm:$false", seconds_of(RESTORE_TIMEOUT));
    if (!run.ok) return {false, tweaks::message_or(run, NEEDS_ADMIN)};
    return {true, std::string(RESTORE_STARTED)};
}

Result delete_all_restore_points() {
    if (!platform::is_windows()) return {false, WINDOWS_ONLY};
    const Result run =
        platform::run_cmd({"vssadmin", "delete", "shadows", "/for=C:", "/All", "/Quiet"}, seconds_of(DELETE_ALL_TIMEOUT));
    if (!run.ok) return {false, vssadmin_words(run, NEEDS_ADMIN)};
    return {true, std::string(DELETED_ALL)};
}

Result delete_restore_point(const std::optional<std::string>& created_iso) {
    if (!platform::is_windows()) return {false, WINDOWS_ONLY};
    if (!created_iso || created_iso->empty()) return {false, std::string(MISSING_CREATION_DATE)};
    // Read before the listing: a date that cannot match needs no tool run.
    const auto point_time = parse_iso_wall_time(*created_iso);
    if (!point_time) return {false, std::string(UNREADABLE_CREATION_DATE)};

    const Result listing = platform::run_cmd({"vssadmin", "list", "shadows", "/for=C:"}, seconds_of(SHADOW_COPY_TIMEOUT));
    const bool none = listing.message.find(NO_SHADOW_COPIES) != std::string::npos;
    if (!listing.ok && !none) return {false, NEEDS_ADMIN};
    const auto id = matching_shadow_copy(read_shadow_listing(listing.message), *point_time);
    if (!id) return {false, std::string(NO_MATCHING_SHADOW_COPY)};

    // The id is an argument of its own: nothing in it can add a switch or a command.
    const Result removal =
        platform::run_cmd({"vssadmin", "delete", "shadows", "/shadow=" + *id, "/quiet"}, seconds_of(SHADOW_COPY_TIMEOUT));
    if (!removal.ok) return {false, vssadmin_words(removal, NEEDS_ADMIN)};
    return {true, std::string(DELETED_ONE)};
}

}  // namespace quarvel::diagnostics
