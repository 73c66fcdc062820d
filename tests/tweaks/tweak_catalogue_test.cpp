// The catalogue of every recorded change, the profile file and the lines that say
// what a change touches.

#include "tweaks/tweak_catalogue.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/text.h"
#include "sim_machine.h"
#include "store/app_settings.h"
#include "tweaks/footprint_text.h"
#include "tweaks/revert_all.h"
#include "tweaks/tweak_profile.h"

namespace quarvel::tweaks {
namespace {

namespace fs = std::filesystem;
using testing::SimMachine;

// Catalogue entries are looked up by record key and their engines applied or inspected on the
// simulated PC, while the profile tests feed text or files to the reader and check the keys,
// version, line numbers and error text it gives back. The lookup helper throws on an unknown key,
// so a mistyped key fails with its name instead of a null dereference. Footprint checks need no
// apply first: they turn an entry's described touches into text for one side, apply or revert. The
// tests that do change state change only the machine their own fixture installed.
const RecordedTweak& recorded(std::string_view key) {
    const RecordedTweak* tweak = find_recorded_tweak(key);
    if (!tweak) throw std::runtime_error("not in the catalogue: " + std::string(key));
    return *tweak;
}

// The catalogue is built on first use, on whatever machine is installed then.
class TweakCatalogue : public SimMachine {};

// Both key lists are gathered into sets and compared whole, so a change missing from either side
// fails, whatever the order. A set would hide a key listed twice in the catalogue, which is why
// the result of insert is checked as well.
TEST_F(TweakCatalogue, HoldsEveryChangeRevertAllKnowsOnceAndNothingElse) {
    std::set<std::string> catalogue;
    for (const RecordedTweak& tweak : recorded_tweaks()) {
        EXPECT_TRUE(catalogue.insert(tweak.record_key).second) << "twice: " << tweak.record_key;
        EXPECT_FALSE(tweak.title.empty()) << tweak.record_key;
        // Only apply and revert are required. The live check is optional, and callers must test it
        // before calling it.
        EXPECT_TRUE(tweak.engine.apply && tweak.engine.revert) << tweak.record_key;
    }
    std::set<std::string> reverted;
    for (const RevertStep& step : revert_all_steps()) reverted.insert(step.key);
    EXPECT_EQ(catalogue, reverted);
    EXPECT_EQ(find_recorded_tweak("tweak:no_such_tweak"), nullptr);
}

// One case per kind of target: values and keys under HKCU give false, while HKLM values, services,
// powercfg and the boot setting give true.
TEST_F(TweakCatalogue, MachineWideIsAnythingOutsideTheUsersOwnHive) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"tweak:disable_notifications", false},  // two HKCU values
        {"tweak:classic_right_click", false},    // an HKCU key
        {"tweak:disable_edge_background", true},  // HKLM
        {"tweak:disable_search_indexing", true},  // a service
        {"tweak:custom_powerplan", true},         // powercfg
        {"boost:Windows Game Mode", false},
        {"bios:nx_dep", true},
    };
    for (const auto& [key, machine_wide] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(recorded(key).machine_wide, machine_wide);
    }
}

TEST_F(TweakCatalogue, AChangeWithoutALiveCheckCountsAsAppliedByItsRecordOnly) {
    const RecordedTweak& boost = recorded("boost:Windows Game Mode");
    // The record can only be shown to decide when there is no live check, so the test stops here
    // if this entry ever gains one.
    ASSERT_FALSE(boost.engine.is_applied);
    EXPECT_FALSE(recorded_tweak_active(boost));
    store::mark_applied(boost.record_key);
    EXPECT_TRUE(recorded_tweak_active(boost));

    // The reverse case: the engine is applied directly and mark_applied is not called, so only the
    // live check can make this entry active.
    const RecordedTweak& extensions = recorded("tweak:show_file_extensions");
    ASSERT_TRUE(extensions.engine.apply().ok);
    EXPECT_TRUE(recorded_tweak_active(extensions)) << "live, though not recorded";
}

using FootprintLines = TweakCatalogue;

TEST_F(FootprintLines, NameEveryValueServiceAndCommandOfTheSideAsked) {
    const auto lines = [](std::string_view key, TweakAction side) {
        return footprint_lines(recorded(key).engine.touches, side);
    };
    using Lines = std::vector<std::string>;
    // Whole lists are compared here, so the number of lines and their order, which follows the
    // footprint, count too.
    EXPECT_EQ(lines("tweak:disable_notifications", TweakAction::apply),
              (Lines{R"(HKCU\SOFTWARE\Policies\Microsoft\Windows\Explorer\DisableNotificationCenter = 1 (REG_DWORD))",
                     R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\PushNotifications\ToastEnabled = 0 (REG_DWORD))"}));
    // The same two values seen from the revert side: one has no reverted value and reads as
    // deleted, the other goes from 0 back to 1.
    EXPECT_EQ(lines("tweak:disable_notifications", TweakAction::revert),
              (Lines{R"(HKCU\SOFTWARE\Policies\Microsoft\Windows\Explorer\DisableNotificationCenter: deleted)",
                     R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\PushNotifications\ToastEnabled = 1 (REG_DWORD))"}));
    // Text values are printed in quotes and marked REG_SZ, unlike the bare numbers of REG_DWORD.
    EXPECT_EQ(lines("tweak:disable_location_tracking", TweakAction::apply).front(),
              R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore\location\Value = "Deny" (REG_SZ))");

    // Searching for one line leaves the entry free to list other lines around it, in any order.
    const auto service = lines("tweak:disable_search_indexing", TweakAction::apply);
    EXPECT_NE(std::find(service.begin(), service.end(), "service WSearch: start type disabled"), service.end());
    const auto manual = lines("tweak:disable_search_indexing", TweakAction::revert);
    EXPECT_NE(std::find(manual.begin(), manual.end(), "service WSearch: start type demand"), manual.end());

    const auto plan = lines("tweak:custom_powerplan", TweakAction::apply);
    EXPECT_NE(std::find(plan.begin(), plan.end(), "runs: powercfg /duplicatescheme 381b4222-f694-41f0-9685-ff5bb260df2e"),
              plan.end());
    // An argument with a blank is shown quoted, as a console would need it.
    EXPECT_NE(std::find_if(plan.begin(), plan.end(),
                           [](const std::string& line) { return line.find("\"Quarvel Ultimate\"") != std::string::npos; }),
              plan.end());

    // When the key itself is the setting, revert gives a single line for the key and none for the
    // values inside it.
    EXPECT_EQ(lines("tweak:classic_right_click", TweakAction::revert),
              (Lines{R"(HKCU\SOFTWARE\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32: key deleted, with everything in it)"}));
}

// ---------------------------------------------------------------- profiles

using TweakProfileFile = SimMachine;

TEST_F(TweakProfileFile, ReadsWhatItWrites) {
    const fs::path file = pc->dir() / "profile.json";
    const TweakProfile written{.version = "2.1", .keys = {"tweak:disable_cortana", "net:nagle"}};
    ASSERT_TRUE(write_profile(file, written).ok);
    const ProfileRead read = read_profile(file);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.profile.keys, written.keys);
    EXPECT_EQ(read.profile.version, "2.1");
    EXPECT_EQ(read.key_lines, (std::vector<int>{5, 6}));
}

TEST(TweakProfile, SaysWhatIsWrongAndWhere) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // a part of the message
    };
    const std::vector<Case> cases{
        {"a missing comma", "{\n  \"tweaks\": [\n    \"tweak:a\"\n    \"tweak:b\"\n  ]\n}", "p.json: line 4: "},
        {"cut short", "{\n  \"tweaks\": [\n", "p.json: line 3: "},
        {"no JSON at all", "", "p.json: line 1: "},
        {"not an object", "[\"tweak:a\"]", "a profile is a JSON object"},
        {"no list", "{\"version\": \"2.1\"}", "\"tweaks\" must be a list"},
        {"a number in the list", "{\"tweaks\": [\"tweak:a\", 7]}", "entry 2 of \"tweaks\" is 7"},
        {"nested past any profile", std::string(200, '[') + std::string(200, ']'), "nested too deeply"},
        {"a number past any type", "{\"tweaks\": [1e999]}", "p.json: number overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileRead read = parse_profile(c.text, "p.json");
        EXPECT_FALSE(read.ok);
        // Only a part of the message is compared, and the whole message is printed when that part
        // is absent.
        EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    }
}

TEST(TweakProfile, TakesAHandWrittenFileAsItComes) {
    // A byte-order mark (as Notepad writes), keys listed twice, no version.
    const ProfileRead read =
        parse_profile("\xEF\xBB\xBF{\"tweaks\": [\"tweak:a\",\n \"tweak:b\", \"tweak:a\"]}", "p.json");
    ASSERT_TRUE(read.ok) << read.error;
    // A repeated key keeps its first place and is dropped afterwards, so three listed entries
    // become two keys.
    EXPECT_EQ(read.profile.keys, (std::vector<std::string>{"tweak:a", "tweak:b"}));
    EXPECT_EQ(read.key_lines, (std::vector<int>{1, 2}));
    EXPECT_EQ(read.profile.version, "");
}

TEST(TweakProfile, AFileThatCannotBeReadIsNamed) {
    const fs::path missing = fs::temp_directory_path() / "quarvel-no-such-profile.json";
    const ProfileRead read = read_profile(missing);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.error.find(platform::path_utf8(missing)), std::string::npos) << read.error;
    // A directory exists but cannot be read as a profile, so it has to fail just like a missing
    // file.
    EXPECT_FALSE(read_profile(fs::temp_directory_path()).ok);
}

}  // namespace
}  // namespace quarvel::tweaks
