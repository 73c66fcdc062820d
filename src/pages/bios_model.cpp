#include "pages/bios_model.h"

#include "firmware/firmware_actions.h"
#include "store/app_settings.h"
#include "tweaks/record_keys.h"
#include "tweaks/tweak_state.h"

namespace quarvel::pages {

namespace {

using namespace config;
using platform::Result;
using tweaks::TweakAction;

constexpr const char* NOT_YET = "\xE2\x80\x94";
constexpr const char* UNKNOWN = "Unknown";
constexpr const char* WARNING_SIGN = "\xE2\x9A\xA0  ";

std::string known_or_unknown(const std::optional<std::string>& value) { return value ? *value : UNKNOWN; }

// A row's warning as the last paragraph of a question about it.
std::string with_warning(std::string message, const BiosRecommendation& row) {
    if (!row.warning.empty()) message += "\n\n" + std::string(WARNING_SIGN) + row.warning;
    return message;
}

}  // namespace

BiosDetailTexts bios_detail_placeholders() {
    return {NOT_YET, NOT_YET, NOT_YET, NOT_YET, NOT_YET, NOT_YET, NOT_YET, std::string(COLOR_SUCCESS)};
}

BiosDetailTexts bios_detail_texts(const BiosInfo& info) {
    const std::string label = firmware::bios_compatibility_label(info.bios_vendor);
    const bool compatible = label.find("Compatible") != std::string::npos;
    return {
        .cpu = known_or_unknown(info.cpu_name),
        .motherboard = known_or_unknown(info.motherboard),
        .platform = known_or_unknown(info.cpu_platform),
        .ram_speed = info.ram_speed_mhz && *info.ram_speed_mhz > 0 ? std::to_string(*info.ram_speed_mhz) + " MHz"
                                                                   : std::string(UNKNOWN),
        .bios_vendor = known_or_unknown(info.bios_vendor),
        .bios_version = known_or_unknown(info.bios_version),
        .compatibility = label,
        .compatibility_color = std::string(compatible ? COLOR_SUCCESS : COLOR_TEXT_DIM),
    };
}

StatusLine ready_to_scan_status() { return {"Ready to scan", std::string(COLOR_TEXT_DIM)}; }

StatusLine scanning_status() { return {"Reading system firmware info...", std::string(COLOR_TEXT_DIM)}; }

DetailsScanEnd finish_details_scan(const std::optional<BiosInfo>& result) {
    if (!result || result->empty()) {
        return {std::nullopt, {"Couldn't read firmware info on this system.", std::string(COLOR_DANGER)}};
    }
    return {result, {"Scan complete.", std::string(COLOR_SUCCESS)}};
}

RecommendationRowLook recommendation_row_look(const RecommendationReading& reading) {
    using firmware::RecommendationVerdict;
    switch (reading.verdict) {
        case RecommendationVerdict::optimal:
            return {{"OPTIMAL", std::string(ACTIVE_PILL_TEXT), std::string(COLOR_SUCCESS)},
                    {reading.current.value_or(""), std::string(COLOR_SUCCESS)}};
        case RecommendationVerdict::change:
            return {{"CHANGE", "#FFFFFF", std::string(COLOR_DANGER)},
                    {reading.current.value_or(""), std::string(COLOR_WARNING)}};
        case RecommendationVerdict::unreadable:
            break;
    }
    return {{"CHECK IN BIOS", std::string(COLOR_TEXT_FAINT), std::string(COLOR_BG_PANEL)},
            {"Not readable from Windows", std::string(COLOR_TEXT_FAINT)}};
}

Confirmation change_in_bios_confirmation(const BiosRecommendation& row) {
    return {"Change " + row.name + " in BIOS",
            with_warning("Recommended: " + row.recommended + "\nLook for: " + row.bios_key +
                             "\n\nWindows can't write this setting \xE2\x80\x94 Quarvel will restart your PC straight "
                             "into BIOS so you can change it there. Save any open work first.",
                         row)};
}

Confirmation nx_dep_confirmation(const BiosRecommendation& row, TweakAction action) {
    const bool apply = action == TweakAction::apply;
    return {std::string(apply ? "Apply " : "Revert ") + row.name + "?",
            with_warning(std::string("Are you sure you want to ") + (apply ? "apply" : "revert") +
                             " this setting?\n\nThis changes the Windows DEP boot policy and needs a restart to take "
                             "effect. Administrator rights are required.",
                         row)};
}

Confirmation restart_to_bios_confirmation() {
    return {"Restart to BIOS",
            "This restarts your PC immediately and boots directly into UEFI firmware settings. Save any open work "
            "first."};
}

StatusLine result_status(const Result& result) {
    return {result.message, std::string(result.ok ? COLOR_SUCCESS : COLOR_DANGER)};
}

Result run_restart_to_bios(const tweaks::LogAction& log) {
    const Result result = tweaks::guarded(firmware::restart_to_bios);
    if (log) log("Restart to BIOS: " + result.message, result.ok);
    return result;
}

StatusLine run_export(const BiosInfo& info, const std::filesystem::path& path, const tweaks::LogAction& log) {
    const Result result = tweaks::guarded([&] { return firmware::export_bios_info(info, path); });
    if (log) log("Export BIOS info: " + result.message, result.ok);
    return result.ok ? StatusLine{"Exported.", std::string(COLOR_SUCCESS)} : result_status(result);
}

TweakState nx_dep_state() {
    return tweaks::recorded_state(firmware::read_nx_always_on(),
                                  store::is_marked_applied(std::string(tweaks::NX_DEP_RECORD_KEY)));
}

NxDepAfter run_nx_dep_action(const BiosRecommendation& row, TweakAction action, const tweaks::LogAction& log) {
    const tweaks::TweakEngine engine = firmware::nx_dep_toggle();
    const tweaks::RecordedToggle toggle{
        .record_key = std::string(tweaks::NX_DEP_RECORD_KEY),
        .apply = engine.apply,
        .apply_label = row.name,
        .revert = engine.revert,
        .revert_label = row.name,
        .touches = engine.touches,
    };
    const Result result = tweaks::run_toggle(toggle, action, log);
    return {nx_dep_state(), result_status(result)};
}

}  // namespace quarvel::pages
