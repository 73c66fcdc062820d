// System Restore on the simulated PC: the restore-point cmdlets in PowerShell and
// the shadow copies of C: in `vssadmin`.

#include "platform/sim/sim_restore.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/local_time.h"
#include "platform/sim/sim_parts.h"
#include "platform/sim/sim_tool_text.h"
#include "platform/text.h"

namespace quarvel::platform::sim {

namespace {

using namespace std::chrono;
using ordered_json = nlohmann::ordered_json;

constexpr const char* FREQUENCY_KEY = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\SystemRestore)";
constexpr const char* FREQUENCY_VALUE = "SystemRestorePointCreationFrequency";
constexpr std::uint64_t DEFAULT_FREQUENCY_MINUTES = 1440;

constexpr std::array<const char*, 5> POINT_TYPES{"APPLICATION_INSTALL", "APPLICATION_UNINSTALL",
                                                 "DEVICE_DRIVER_INSTALL", "MODIFY_SETTINGS", "CANCELLED_OPERATION"};

constexpr const char* VSS_HEADER =
    "vssadmin 1.1 - Volume Shadow Copy Service administrative command-line tool\n"
    "(C) Copyright 2001-2013 Microsoft Corp.\n\n";
constexpr const char* VSS_NO_RIGHTS =
    "Error: You don't have the correct permissions to run this command.  Please run this utility from a command\n"
    "window that has elevated administrator privileges.\n";
constexpr const char* VSS_NO_ITEMS = "No items found that satisfy the query.\n";
constexpr const char* VSS_NO_SUCH_COPY = "Error: The specified shadow copy does not exist.\n";

// How long each tool works on a machine that plays a real PC: writing a point
// makes a shadow copy of the whole volume first.
constexpr milliseconds LIST_TIME{900};
constexpr milliseconds CHECKPOINT_TIME{7000};
constexpr milliseconds REFUSAL_TIME{800};
constexpr milliseconds RESTORE_TIME{1500};
constexpr milliseconds VSS_LIST_TIME{350};
constexpr milliseconds VSS_DELETE_TIME{900};

ordered_json& restore_state(SimPc& pc) {
    ordered_json& state = pc.state()["restore"];
    if (!state.is_object()) state = ordered_json::object();
    for (const char* list : {"points", "shadows", "restores"}) {
        if (!state[list].is_array()) state[list] = ordered_json::array();
    }
    return state;
}

system_clock::time_point machine_now(SimPc& pc) { return SimClock(pc).now(); }

std::int64_t micros_of(system_clock::time_point moment) {
    return duration_cast<microseconds>(moment.time_since_epoch()).count();
}
system_clock::time_point moment_of(const ordered_json& micros) {
    return system_clock::time_point(duration_cast<system_clock::duration>(microseconds(micros.get<std::int64_t>())));
}

// ---- times as Windows prints them, in the local time zone

struct LocalFields {
    std::tm tm;
    seconds offset;  // local minus UTC
    std::int64_t micros;  // within the second
};

LocalFields local_fields(system_clock::time_point moment) {
    const std::tm tm = local_time(moment);
    const sys_seconds wall = sys_days{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday} + hours{tm.tm_hour} +
                             minutes{tm.tm_min} + seconds{tm.tm_sec};
    const auto whole = floor<seconds>(moment);
    return {tm, wall - whole, duration_cast<microseconds>(moment - whole).count()};
}

// .NET's round-trip form of a local time: seven fraction digits and the offset.
std::string iso_text(system_clock::time_point moment) {
    const LocalFields at = local_fields(moment);
    const long offset_minutes = static_cast<long>(at.offset.count() / 60);
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld0%c%02ld:%02ld", at.tm.tm_year + 1900,
                  at.tm.tm_mon + 1, at.tm.tm_mday, at.tm.tm_hour, at.tm.tm_min, at.tm.tm_sec,
                  static_cast<long long>(at.micros), offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

// vssadmin's US form: 1/31/2025 2:05:09 PM.
std::string us_text(system_clock::time_point moment) {
    const std::tm tm = local_fields(moment).tm;
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char text[48];
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, hour12,
                  tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string guid_from(std::uint64_t seed) {
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 0xD1B54A32D192ED03ULL;
    auto next = [&x] {
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ULL;
        x ^= x >> 32;
        return x;
    };
    const std::uint64_t a = next(), b = next();
    char text[48];
    std::snprintf(text, sizeof text, "{%08llx-%04llx-4%03llx-a%03llx-%012llx}",
                  static_cast<unsigned long long>(a >> 32), static_cast<unsigned long long>((a >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(a & 0xFFF), static_cast<unsigned long long>(b >> 52),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return text;
}

void add_shadow(SimPc& pc, system_clock::time_point created, const ordered_json& sequence) {
    ordered_json& state = restore_state(pc);
    const std::uint64_t n = state.value("next_shadow", std::uint64_t{1});
    state["next_shadow"] = n + 1;
    state["shadows"].push_back(
        {{"id", guid_from(2 * n)}, {"set", guid_from(2 * n + 1)}, {"created_us", micros_of(created)}, {"sequence", sequence}});
}

std::int64_t new_point(SimPc& pc, const std::string& description, const std::string& type,
                       system_clock::time_point created) {
    ordered_json& state = restore_state(pc);
    const std::int64_t sequence = state.value("next_sequence", std::int64_t{1});
    state["next_sequence"] = sequence + 1;
    state["points"].push_back(
        {{"sequence", sequence}, {"description", description}, {"type", type}, {"created_us", micros_of(created)}});
    return sequence;
}

// The error record PowerShell prints for a failed cmdlet.
std::string error_record(const std::string& cmdlet, const std::string& message, const std::string& script,
                         const std::string& category, const std::string& error_id) {
    const std::string shown = script.size() > 76 ? script.substr(0, 72) + " ..." : script;
    return cmdlet + " : " + message + "\nAt line:1 char:1\n+ " + shown + "\n+ " + std::string(shown.size(), '~') +
           "\n    + CategoryInfo          : " + category + "\n    + FullyQualifiedErrorId : " + error_id + "\n";
}

CommandAnswer access_denied(SimPc& pc, const std::string& cmdlet, const std::string& command_class,
                            const std::string& script) {
    CommandAnswer answer{1, "",
                         error_record(cmdlet, "Access is denied. (Exception from HRESULT: 0x80070005 (E_ACCESSDENIED))",
                                      script, "NotSpecified: (:) [" + cmdlet + "], UnauthorizedAccessException",
                                      "System.UnauthorizedAccessException,Microsoft.PowerShell.Commands." +
                                          command_class)};
    answer.delay = pc.real_clock() ? REFUSAL_TIME : milliseconds{0};
    return answer;
}

CommandAnswer timed(SimPc& pc, CommandAnswer answer, milliseconds work) {
    if (pc.real_clock()) answer.delay = work;
    return answer;
}

// ---- PowerShell

CommandAnswer list_points(SimPc& pc, const std::string& script) {
    if (!pc.elevated()) return access_denied(pc, "Get-ComputerRestorePoint", "GetComputerRestorePointCommand", script);
    ordered_json records = ordered_json::array();
    for (const auto& point : restore_state(pc)["points"]) {
        records.push_back({{"SequenceNumber", point["sequence"]},
                           {"Description", point["description"]},
                           {"CreatedIso", iso_text(moment_of(point["created_us"]))}});
    }
    return timed(pc, {0, as_json_output(records), ""}, LIST_TIME);
}

// A single-quoted literal at `at`, as PowerShell reads one: any of its single-quote
// characters opens and closes it, and two in a row stand for one.
std::optional<std::string> read_literal(const std::string& script, std::size_t& at) {
    static constexpr std::array<std::string_view, 5> QUOTES{"'", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A",
                                                            "\xE2\x80\x9B"};
    auto quote_at = [&](std::size_t i) -> std::size_t {
        for (std::string_view q : QUOTES) {
            if (script.compare(i, q.size(), q) == 0) return q.size();
        }
        return 0;
    };
    std::size_t open = quote_at(at);
    if (open == 0) return std::nullopt;
    std::string literal;
    for (std::size_t i = at + open; i < script.size();) {
        const std::size_t q = quote_at(i);
        if (q == 0) {
            literal.push_back(script[i++]);
            continue;
        }
        const std::size_t doubled = quote_at(i + q);
        if (doubled == 0) {
            at = i + q;
            return literal;
        }
        literal.append(script, i, q);
        i += q + doubled;
    }
    return std::nullopt;
}

CommandAnswer frequency_warning(SimPc& pc, const std::string& script, bool stop, std::uint64_t minutes) {
    const std::string warning =
        "A new system restore point cannot be created because one has already been created within the past " +
        std::to_string(minutes) +
        " minutes. The frequency of restore point creation can be changed by creating the DWORD value "
        "'SystemRestorePointCreationFrequency' under the registry key 'HKLM\\Software\\Microsoft\\Windows "
        "NT\\CurrentVersion\\SystemRestore'. The value of this registry key indicates the necessary time interval "
        "(in minutes) between two restore point creation. The default value is 1440 minutes (24 hours).";
    CommandAnswer answer{0, "WARNING: " + warning + "\n", ""};
    if (stop) {
        answer = {1, "",
                  error_record("Checkpoint-Computer",
                               "The running command stopped because the preference variable \"WarningPreference\" or "
                               "common parameter is set to Stop: " +
                                   warning,
                               script, "OperationStopped: (:) [Checkpoint-Computer], ParentContainsErrorRecordException",
                               "ActionPreferenceStop,Microsoft.PowerShell.Commands.CheckpointComputerCommand")};
    }
    return timed(pc, answer, REFUSAL_TIME);
}

std::uint64_t frequency_minutes(SimPc& pc) {
    const auto entry = pc.value(Hive::HKLM, FREQUENCY_KEY, FREQUENCY_VALUE);
    if (entry && entry->type == RegType::Dword) {
        if (const auto* minutes = std::get_if<std::uint64_t>(&entry->value)) return *minutes;
    }
    return DEFAULT_FREQUENCY_MINUTES;
}

// Checkpoint-Computer -Description '<text>' -RestorePointType '<type>' [-WarningAction Stop]:
// only that shape is read; anything else around the literals is a script this
// machine does not run.
std::optional<CommandAnswer> checkpoint(SimPc& pc, const std::string& script) {
    const std::string start = "Checkpoint-Computer -Description ";
    if (!script.starts_with(start)) return std::nullopt;
    std::size_t at = start.size();
    const auto description = read_literal(script, at);
    const std::string type_switch = " -RestorePointType ";
    if (!description || script.compare(at, type_switch.size(), type_switch) != 0) return std::nullopt;
    at += type_switch.size();
    const auto type = read_literal(script, at);
    const std::string rest = script.substr(std::min(at, script.size()));
    const bool stop = ascii_lower(rest) == " -warningaction stop";
    if (!type || (!rest.empty() && !stop)) return std::nullopt;
    if (std::find(POINT_TYPES.begin(), POINT_TYPES.end(), *type) == POINT_TYPES.end()) return std::nullopt;
    if (!pc.elevated()) return access_denied(pc, "Checkpoint-Computer", "CheckpointComputerCommand", script);

    const system_clock::time_point now = machine_now(pc);
    const std::uint64_t minutes = frequency_minutes(pc);
    for (const auto& point : restore_state(pc)["points"]) {
        if (now - moment_of(point["created_us"]) < std::chrono::minutes(minutes)) {
            return frequency_warning(pc, script, stop, minutes);
        }
    }
    const std::int64_t sequence = new_point(pc, *description, *type, now);
    add_shadow(pc, now + seconds{3}, sequence);
    pc.changed();
    return timed(pc, {0, "", ""}, CHECKPOINT_TIME);
}

// Restore-Computer -RestorePoint <n> -Confirm:$false
std::optional<CommandAnswer> restore(SimPc& pc, const std::string& script) {
    const std::string start = "Restore-Computer -RestorePoint ";
    const std::string end = " -Confirm:$false";
    if (!script.starts_with(start) || !script.ends_with(end) || script.size() <= start.size() + end.size()) {
        return std::nullopt;
    }
    const std::string number = script.substr(start.size(), script.size() - start.size() - end.size());
    if (!std::all_of(number.begin(), number.end(), platform::is_ascii_digit)) return std::nullopt;
    if (!pc.elevated()) return access_denied(pc, "Restore-Computer", "RestoreComputerCommand", script);
    const std::int64_t sequence = std::stoll(number);
    ordered_json& state = restore_state(pc);
    const auto& points = state["points"];
    const bool known = std::any_of(points.begin(), points.end(),
                                   [&](const ordered_json& point) { return point["sequence"] == sequence; });
    if (!known) {
        return CommandAnswer{1, "",
                             error_record("Restore-Computer",
                                          "The specified restore point " + number + " does not exist on this computer.",
                                          script, "InvalidArgument: (" + number + ":Int32) [Restore-Computer], ArgumentException",
                                          "InvalidRestorePoint,Microsoft.PowerShell.Commands.RestoreComputerCommand")};
    }
    state["restores"].push_back(sequence);
    pc.changed();
    return timed(pc, {0, "", ""}, RESTORE_TIME);
}

std::optional<CommandAnswer> powershell(SimPc& pc, const Args& args) {
    if (args.size() < 2) return std::nullopt;
    const std::string& script = args.back();
    std::lock_guard guard(pc.lock());
    if (contains(script, "Get-ComputerRestorePoint") && contains(script, "ConvertTo-Json")) {
        return list_points(pc, script);
    }
    if (auto answer = checkpoint(pc, script)) return answer;
    return restore(pc, script);
}

// ---- vssadmin

std::string shadow_listing(SimPc& pc) {
    const auto& shadows = restore_state(pc)["shadows"];
    if (shadows.empty()) return std::string(VSS_HEADER) + VSS_NO_ITEMS;
    std::string text = VSS_HEADER;
    int number = 1;
    for (const auto& copy : shadows) {
        text += "Contents of shadow copy set ID: " + copy["set"].get<std::string>() + "\n";
        text += "   Contained 1 shadow copies at creation time: " + us_text(moment_of(copy["created_us"])) + "\n";
        text += "      Shadow Copy ID: " + copy["id"].get<std::string>() + "\n";
        text += "         Original Volume: (C:)\\\\?\\Volume{6f0e1c2a-3b4d-4e5f-8a9b-0c1d2e3f4a5b}\\\n";
        text += "         Shadow Copy Volume: \\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy" +
                std::to_string(number++) + "\n";
        text += "         Originating Machine: BATTLESTATION\n";
        text += "         Service Machine: BATTLESTATION\n";
        text += "         Provider: 'Microsoft Software Shadow Copy provider 1.0'\n";
        text += "         Type: ClientAccessibleWriters\n";
        text += "         Attributes: Persistent, Client-accessible, No auto release, Differential, Auto recovered\n\n";
    }
    return text;
}

// Deleting a shadow copy takes the restore point kept in it along.
void remove_shadows(SimPc& pc, const std::function<bool(const ordered_json&)>& which) {
    ordered_json& state = restore_state(pc);
    ordered_json kept = ordered_json::array();
    std::vector<ordered_json> gone_points;
    for (const auto& copy : state["shadows"]) {
        if (which(copy)) {
            gone_points.push_back(copy["sequence"]);
        } else {
            kept.push_back(copy);
        }
    }
    state["shadows"] = kept;
    ordered_json points = ordered_json::array();
    for (const auto& point : state["points"]) {
        if (std::find(gone_points.begin(), gone_points.end(), point["sequence"]) == gone_points.end()) {
            points.push_back(point);
        }
    }
    state["points"] = points;
    pc.changed();
}

std::optional<CommandAnswer> vssadmin(SimPc& pc, const Args& args) {
    std::vector<std::string> words;
    for (std::size_t i = 1; i < args.size(); ++i) words.push_back(ascii_lower(args[i]));
    const bool listing = words == std::vector<std::string>{"list", "shadows", "/for=c:"};
    const bool delete_all = words == std::vector<std::string>{"delete", "shadows", "/for=c:", "/all", "/quiet"};
    const bool delete_one = words.size() == 4 && words[0] == "delete" && words[1] == "shadows" &&
                            words[2].starts_with("/shadow=") && words[3] == "/quiet";
    if (!listing && !delete_all && !delete_one) return std::nullopt;
    std::lock_guard guard(pc.lock());
    // vssadmin prints its errors on standard output, after its banner.
    if (!pc.elevated()) return CommandAnswer{2, std::string(VSS_HEADER) + VSS_NO_RIGHTS, ""};
    if (listing) return timed(pc, {0, shadow_listing(pc), ""}, VSS_LIST_TIME);

    const auto& shadows = restore_state(pc)["shadows"];
    if (delete_all) {
        if (shadows.empty()) return CommandAnswer{0, std::string(VSS_HEADER) + VSS_NO_ITEMS, ""};
        remove_shadows(pc, [](const ordered_json&) { return true; });
        return timed(pc, {0, VSS_HEADER, ""}, VSS_DELETE_TIME);
    }
    const std::string id = ascii_lower(args[3].substr(std::string("/shadow=").size()));
    auto same_id = [&id](const ordered_json& copy) { return ascii_lower(copy["id"].get<std::string>()) == id; };
    if (std::none_of(shadows.begin(), shadows.end(), same_id)) {
        return CommandAnswer{1, std::string(VSS_HEADER) + VSS_NO_SUCH_COPY, ""};
    }
    remove_shadows(pc, same_id);
    return timed(pc, {0, VSS_HEADER, ""}, VSS_DELETE_TIME);
}

}  // namespace

void add_restore_point(SimPc& pc, const std::string& description, system_clock::time_point created,
                       std::optional<seconds> copy_after) {
    std::lock_guard guard(pc.lock());
    const std::int64_t sequence = new_point(pc, description, "MODIFY_SETTINGS", created);
    if (copy_after) add_shadow(pc, created + *copy_after, sequence);
    pc.changed();
}

void seed_restore_machine(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    restore_state(pc)["next_sequence"] = 38;
    const system_clock::time_point now = machine_now(pc);
    struct Seed {
        const char* description;
        const char* type;
        hours age;
        seconds copy_after;
    };
    const Seed seeds[] = {
        {"Scheduled Checkpoint", "MODIFY_SETTINGS", hours{24 * 19 + 5}, seconds{4}},
        {"Installed NVIDIA App", "APPLICATION_INSTALL", hours{24 * 9 + 2}, seconds{11}},
        {"Windows Modules Installer", "MODIFY_SETTINGS", hours{24 * 3 + 7}, seconds{2}},
    };
    for (const Seed& seed : seeds) {
        const auto created = floor<seconds>(now - seed.age) + milliseconds{317};
        const std::int64_t sequence = new_point(pc, seed.description, seed.type, created);
        add_shadow(pc, created + seed.copy_after, sequence);
    }
    pc.changed();
}

void teach_restore_tools(SimPc& pc) {
    pc.handle("powershell", [&pc](const Args& args) { return powershell(pc, args); });
    pc.handle("vssadmin", [&pc](const Args& args) { return vssadmin(pc, args); });
}

std::vector<SimRestorePoint> restore_points(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    std::vector<SimRestorePoint> points;
    for (const auto& point : restore_state(pc)["points"]) {
        points.push_back({point["sequence"].get<std::int64_t>(), point["description"].get<std::string>(),
                          moment_of(point["created_us"])});
    }
    return points;
}

std::size_t shadow_copy_count(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    return restore_state(pc)["shadows"].size();
}

std::vector<std::int64_t> restores_requested(SimPc& pc) {
    std::lock_guard guard(pc.lock());
    return restore_state(pc)["restores"].get<std::vector<std::int64_t>>();
}

}  // namespace quarvel::platform::sim
