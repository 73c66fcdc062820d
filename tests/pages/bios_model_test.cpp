// The BIOS page's texts, looks and questions, and what its actions run, log and
// record on the simulated PC.

#include "pages/bios_model.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "firmware/firmware_actions.h"
#include "page_test_support.h"
#include "platform/sim/sim_firmware.h"
#include "platform/text.h"
#include "store/app_settings.h"

namespace quarvel::pages {
namespace {

using namespace config;
using firmware::RecommendationVerdict;
using testing::LogRecorder;
using testing::SimulatedPc;
using tweaks::TweakAction;
using Entries = std::vector<std::pair<std::string, bool>>;

// Matches the exact name, case included, and takes the first hit in group order. It returns a
// reference into firmware::BIOS_RECOMMENDATIONS, so nothing is copied.
const BiosRecommendation& row(std::string_view name) {
    for (const auto& group : firmware::BIOS_RECOMMENDATIONS) {
        for (const auto& each : group.rows) {
            if (each.name == name) return each;
        }
    }
    // An unknown name throws with that name as the message, so a row renamed in the table fails
    // the tests that look it up.
    throw std::invalid_argument(std::string(name));
}

constexpr std::string_view NX_ROW = "NX / Execute Disable Bit";

TEST(BiosDetails, ShowsEachFieldOrUnknown) {
    // The expected record puts the motherboard before the platform while the input has them the
    // other way round. Both are strings, so a swap would compile and only this comparison shows
    // it. The number 3600 comes out as "3600 MHz", and the vendor decides both the compatibility
    // text and its colour.
    EXPECT_EQ(bios_detail_texts({.cpu_name = "AMD Ryzen 7 5800X3D 8-Core Processor",
                                 .cpu_platform = "AMD Ryzen",
                                 .motherboard = "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING (WI-FI)",
                                 .ram_speed_mhz = 3600,
                                 .bios_vendor = "American Megatrends Inc.",
                                 .bios_version = "3607"}),
              (BiosDetailTexts{"AMD Ryzen 7 5800X3D 8-Core Processor",
                               "ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING (WI-FI)", "AMD Ryzen", "3600 MHz",
                               "American Megatrends Inc.", "3607", "AMI Compatible", std::string(COLOR_SUCCESS)}));
    // A RAM speed left out and a RAM speed of 0 must look the same: "Unknown", not "0 MHz".
    for (const BiosInfo& info : {BiosInfo{.cpu_name = "x"}, BiosInfo{.cpu_name = "x", .ram_speed_mhz = 0}}) {
        EXPECT_EQ(bios_detail_texts(info), (BiosDetailTexts{"x", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown",
                                                            "Unknown", std::string(COLOR_TEXT_DIM)}));
    }
    // A vendor that was read but not recognised keeps the dim colour, as a missing one does.
    EXPECT_EQ(bios_detail_texts({.bios_vendor = "Dell Inc."}).compatibility_color, COLOR_TEXT_DIM)
        << "Unrecognized Vendor";
    // The escaped bytes are an em dash in UTF-8. This is the look before a scan, distinct from the
    // "Unknown" that a finished scan gives for a field it couldn't read.
    EXPECT_EQ(bios_detail_placeholders().cpu, "\xE2\x80\x94");
}

TEST(BiosDetails, AScanThatReadNothingForgetsTheDetails) {
    // An empty optional and a present record with no field set must end alike, so testing only
    // whether a record came back is not enough.
    for (const auto& result : {std::optional<BiosInfo>{}, std::optional<BiosInfo>{BiosInfo{}}}) {
        SCOPED_TRACE(result ? "an all-none record" : "a failed scan");
        const DetailsScanEnd end = finish_details_scan(result);
        EXPECT_FALSE(end.keep);
        EXPECT_EQ(end.status, (StatusLine{"Couldn't read firmware info on this system.", std::string(COLOR_DANGER)}));
    }
    // One readable field is enough for success: only the version is set here, and the record is
    // kept.
    const DetailsScanEnd end = finish_details_scan(BiosInfo{.bios_version = "F12"});
    EXPECT_EQ(end.keep, (BiosInfo{.bios_version = "F12"}));
    EXPECT_EQ(end.status, (StatusLine{"Scan complete.", std::string(COLOR_SUCCESS)}));
}

TEST(BiosRecommendationRows, BadgeAndCurrentValueFollowTheVerdict) {
    // With no verdict and no value, both texts fall back to wording that sends the user to the
    // BIOS.
    EXPECT_EQ(recommendation_row_look({}),
              (RecommendationRowLook{{"CHECK IN BIOS", std::string(COLOR_TEXT_FAINT), std::string(COLOR_BG_PANEL)},
                                     {"Not readable from Windows", std::string(COLOR_TEXT_FAINT)}}));
    EXPECT_EQ(recommendation_row_look({RecommendationVerdict::optimal, "Enabled"}),
              (RecommendationRowLook{{"OPTIMAL", "#06281A", std::string(COLOR_SUCCESS)},
                                     {"Enabled", std::string(COLOR_SUCCESS)}}));
    // The badge and the value part ways here: COLOR_DANGER on the badge, COLOR_WARNING on the
    // value. An optimal row uses COLOR_SUCCESS for both.
    EXPECT_EQ(recommendation_row_look({RecommendationVerdict::change, "Off (2133 MHz of 3600 MHz)"}),
              (RecommendationRowLook{{"CHANGE", "#FFFFFF", std::string(COLOR_DANGER)},
                                     {"Off (2133 MHz of 3600 MHz)", std::string(COLOR_WARNING)}}));
}

TEST(BiosQuestions, NameTheSettingAndEndWithTheRowsWarning) {
    // The space after \x94 matters: a hex escape swallows every hex digit that follows it.
    const std::string restart_note =
        "Windows can't write this setting \xE2\x80\x94 Quarvel will restart your PC straight into BIOS so you can "
        "change it there. Save any open work first.";
    // This row has no warning of its own, so the question stops at the restart note. The next one
    // has a warning, which adds a blank line, the warning sign and the text.
    EXPECT_EQ(change_in_bios_confirmation(row("CPPC Preferred Cores")),
              (Confirmation{"Change CPPC Preferred Cores in BIOS",
                            "Recommended: Enabled\nLook for: CPPC / CPPC Preferred Cores\n\n" + restart_note}));
    EXPECT_EQ(
        change_in_bios_confirmation(row("IOMMU / VT-d")),
        (Confirmation{"Change IOMMU / VT-d in BIOS",
                      "Recommended: Enabled\nLook for: IOMMU / VT-d\n\n" + restart_note +
                          "\n\n\xE2\x9A\xA0  Disabling this stops Valorant and FACEIT anti-cheat from running."}));

    // Starts mid-sentence because the verb before it is all that differs between the two DEP
    // questions. Reverting therefore carries the same "Leave this on" warning as applying.
    const std::string dep_note =
        "this setting?\n\nThis changes the Windows DEP boot policy and needs a restart to take effect. Administrator "
        "rights are required.\n\n\xE2\x9A\xA0  Leave this on. Turning it off weakens exploit protection and breaks "
        "Valorant and FACEIT.";
    EXPECT_EQ(nx_dep_confirmation(row(NX_ROW), TweakAction::apply),
              (Confirmation{"Apply NX / Execute Disable Bit?", "Are you sure you want to apply " + dep_note}));
    EXPECT_EQ(nx_dep_confirmation(row(NX_ROW), TweakAction::revert),
              (Confirmation{"Revert NX / Execute Disable Bit?", "Are you sure you want to revert " + dep_note}));

    EXPECT_EQ(restart_to_bios_confirmation(),
              (Confirmation{"Restart to BIOS",
                            "This restarts your PC immediately and boots directly into UEFI firmware settings. Save "
                            "any open work first."}));
}

// ---------------------------------------------------------------- actions

class BiosActions : public ::testing::Test {
protected:
    // The actions take no PC argument, yet their effects show up on machine.pc, so it has to exist
    // before any of them runs.
    SimulatedPc machine;
    LogRecorder log;
    // Spelled out here, so a renamed key in the model makes the record checks below fail.
    const std::string key = "bios:nx_dep";
};

TEST_F(BiosActions, RestartIsLoggedWithWhatWindowsSaid) {
    EXPECT_EQ(run_restart_to_bios(log.callback()), (platform::Result{true, firmware::FIRMWARE_RESTARTING}));
    EXPECT_EQ(platform::sim::firmware_restart_requests(*machine.pc), 1);

    machine.pc->set_elevated(false);
    // A refusal comes back as an ordinary Result, whose message becomes the status text and the
    // log line.
    const platform::Result refused = run_restart_to_bios(log.callback());
    EXPECT_EQ(result_status(refused), (StatusLine{"Access is denied.(5)", std::string(COLOR_DANGER)}));
    EXPECT_EQ(log.entries(), (Entries{{"Restart to BIOS: Restarting into firmware settings...", true},
                                      {"Restart to BIOS: Access is denied.(5)", false}}));
    // Still 1 from the first call: the refused attempt was logged but never became a request.
    EXPECT_EQ(platform::sim::firmware_restart_requests(*machine.pc), 1);
}

TEST_F(BiosActions, ExportIsLoggedAndShownBriefly) {
    const auto folder = machine.pc->folder(platform::KnownFolder::Desktop);
    // The folder must exist first, since exporting into a missing one fails, as the second half
    // shows.
    std::filesystem::create_directories(folder);
    const auto file = folder / "quarvel_bios_info.txt";
    EXPECT_EQ(run_export({.cpu_name = "x"}, file, log.callback()),
              (StatusLine{"Exported.", std::string(COLOR_SUCCESS)}));
    EXPECT_TRUE(std::filesystem::exists(file));

    const auto nowhere = folder / "missing" / "out.txt";
    const StatusLine failed = run_export({}, nowhere, log.callback());
    EXPECT_EQ(failed.color, COLOR_DANGER);
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0],
              (std::pair<std::string, bool>{"Export BIOS info: Exported to " + platform::path_utf8(file), true}));
    // On failure the log repeats the status text. On success they differ: the status is just
    // "Exported." and the log holds the full path.
    EXPECT_EQ(log.entries()[1], (std::pair<std::string, bool>{"Export BIOS info: " + failed.text, false}));
}

TEST_F(BiosActions, DepRowReadsBcdeditAndTheRecordDecidesOnlyWhenBcdeditCannotList) {
    EXPECT_EQ(nx_dep_state(), TweakState::inactive);
    store::mark_applied(key);
    EXPECT_EQ(platform::sim::boot_nx_policy(*machine.pc), "OptIn");
    // bcdedit could list the entry and said OptIn, so the record alone doesn't make the row
    // active. The mismatch itself is the third state.
    EXPECT_EQ(nx_dep_state(), TweakState::reset_by_windows) << "recorded, but the boot entry says otherwise";
    machine.pc->set_elevated(false);  // bcdedit lists nothing without rights
    // Nothing but the rights changed: the boot entry is still OptIn, but with no listing to
    // contradict it the record now decides.
    EXPECT_EQ(nx_dep_state(), TweakState::active);
    store::mark_reverted(key);
    EXPECT_EQ(nx_dep_state(), TweakState::inactive);
}

TEST_F(BiosActions, DepApplyAndRevertRecordLogAndReadAgain) {
    const NxDepAfter applied = run_nx_dep_action(row(NX_ROW), TweakAction::apply, log.callback());
    EXPECT_EQ(applied.state, TweakState::active);
    EXPECT_EQ(applied.status, (StatusLine{firmware::DEP_APPLIED, std::string(COLOR_SUCCESS)}));
    // The action writes the record itself, so its callers don't have to mark anything.
    EXPECT_TRUE(store::is_marked_applied(key));
    EXPECT_EQ(platform::sim::boot_nx_policy(*machine.pc), "AlwaysOn");

    const NxDepAfter reverted = run_nx_dep_action(row(NX_ROW), TweakAction::revert, log.callback());
    EXPECT_EQ(reverted.state, TweakState::inactive);
    EXPECT_FALSE(store::is_marked_applied(key));
    // Revert goes back to OptIn, the policy the simulated PC started with.
    EXPECT_EQ(platform::sim::boot_nx_policy(*machine.pc), "OptIn");
    EXPECT_EQ(log.entries(), (Entries{{std::string("NX / Execute Disable Bit: ") + firmware::DEP_APPLIED, true},
                                      {std::string("NX / Execute Disable Bit: ") + firmware::DEP_REVERTED, true}}));
}

TEST_F(BiosActions, AFailedDepChangeLeavesTheRecord) {
    machine.pc->set_elevated(false);
    const NxDepAfter after = run_nx_dep_action(row(NX_ROW), TweakAction::apply, log.callback());
    // Without rights bcdedit lists nothing, so this state comes from the record. Had the action
    // marked the record before checking the result, the row would read as active here.
    EXPECT_EQ(after.state, TweakState::inactive);
    EXPECT_EQ(after.status.color, COLOR_DANGER);
    EXPECT_NE(after.status.text.find("Access is denied."), std::string::npos) << after.status.text;
    EXPECT_FALSE(store::is_marked_applied(key));
    EXPECT_EQ(log.entries(), (Entries{{"NX / Execute Disable Bit: " + after.status.text, false}}));
}

}  // namespace
}  // namespace quarvel::pages
