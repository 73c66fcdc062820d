#pragma once

// The BIOS page without its widgets: the texts and colours of the firmware details,
// how a details scan ends, the badge and CURRENT value of each recommendation row,
// the page's three questions, and what its actions run, log and record.
//
// The functions marked "any thread" block on a console tool; the rest are quick.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "firmware/bios_info.h"
#include "firmware/bios_recommendations.h"
#include "pages/general_tweaks_model.h"
#include "pages/toggle_look.h"
#include "platform/result.h"
#include "tweaks/recorded_actions.h"

namespace quarvel::pages {

using firmware::BiosInfo;
using firmware::BiosRecommendation;
using firmware::RecommendationReading;

inline constexpr std::string_view BIOS_PAGE = "bios_optimization";

inline constexpr std::string_view BIOS_OFF_WINDOWS = "BIOS/firmware info is only available on Windows.";
inline constexpr std::string_view SCAN_BIOS = "Scan BIOS";
inline constexpr std::string_view SCANNING_BIOS = "Scanning...";
inline constexpr std::string_view RECOMMENDATIONS_INTRO =
    "Quarvel can read a few of these from Windows; the rest have no Windows-visible state, so they're listed with "
    "the exact BIOS menu name to look for. Every change here is made in BIOS itself.";
inline constexpr std::string_view SAFETY_TITLE = "\xE2\x9A\xA0 Important Safety Information";
inline constexpr std::string_view SAFETY_LINES[] = {
    "Do not use BIOS tweaks unless you know how to reset CMOS on your motherboard (jumper, button, or battery "
    "removal)",
    "Only change settings you understand \xE2\x80\x94 incorrect BIOS settings can cause instability",
    "If your system fails to boot, clear CMOS to reset BIOS to defaults",
    "Take a photo of your current BIOS settings before making changes",
};

// The save dialog of Export Settings.
inline constexpr std::string_view EXPORT_TITLE = "Export BIOS info";
inline constexpr std::string_view EXPORT_FILE_NAME = "quarvel_bios_info.txt";

// ---------------------------------------------------------------- details

struct BiosDetailTexts {
    std::string cpu;
    std::string motherboard;
    std::string platform;
    std::string ram_speed;
    std::string bios_vendor;
    std::string bios_version;
    std::string compatibility;
    std::string compatibility_color;

    friend bool operator==(const BiosDetailTexts&, const BiosDetailTexts&) = default;
};

// Every value "—" until details are known.
BiosDetailTexts bios_detail_placeholders();
BiosDetailTexts bios_detail_texts(const BiosInfo& info);

StatusLine ready_to_scan_status();
StatusLine scanning_status();

// What a finished details scan leaves: the details to keep (none: forget any known
// ones) and the status line.
struct DetailsScanEnd {
    std::optional<BiosInfo> keep;
    StatusLine status;
};
// `result` is none when the scan itself failed.
DetailsScanEnd finish_details_scan(const std::optional<BiosInfo>& result);

// ---------------------------------------------------------------- recommendation rows

struct RecommendationRowLook {
    PillLook badge;
    StatusLine current;  // the CURRENT column's value and colour

    friend bool operator==(const RecommendationRowLook&, const RecommendationRowLook&) = default;
};
RecommendationRowLook recommendation_row_look(const RecommendationReading& reading);

// ---------------------------------------------------------------- questions

Confirmation change_in_bios_confirmation(const BiosRecommendation& row);
Confirmation nx_dep_confirmation(const BiosRecommendation& row, tweaks::TweakAction action);
Confirmation restart_to_bios_confirmation();

// ---------------------------------------------------------------- actions

// A result shown in a status line: its message in the success or danger colour.
StatusLine result_status(const platform::Result& result);

// Any thread: asks Windows to restart into the firmware settings and logs
// "Restart to BIOS: <message>".
platform::Result run_restart_to_bios(const tweaks::LogAction& log);

// Writes the details to `path` and logs "Export BIOS info: <message>"; the status
// line reads "Exported." or the error.
StatusLine run_export(const BiosInfo& info, const std::filesystem::path& path, const tweaks::LogAction& log);

// Any thread: what the DEP row shows. Applied when bcdedit lists nx AlwaysOn;
// reset when the applied-state record holds the change but bcdedit lists another
// policy; the record alone decides when bcdedit cannot list the boot entry.
TweakState nx_dep_state();

struct NxDepAfter {
    TweakState state = TweakState::inactive;  // read again after the action
    StatusLine status;
};
// Any thread: runs one side of the DEP policy, logs "<row name>: <message>",
// records it on success, and reads the state again.
NxDepAfter run_nx_dep_action(const BiosRecommendation& row, tweaks::TweakAction action, const tweaks::LogAction& log);

}  // namespace quarvel::pages
