// Revert-all on the simulated PC: every known change in its order, whatever the
// record says, and only the successes leave the record.

#include "tweaks/revert_all.h"

#include <stdexcept>

#include "../graphics/worker_child.h"
#include "app/startup.h"
#include "app/worker_operations.h"
#include "firmware/firmware_actions.h"
#include "graphics/nvidia_settings.h"
#include "platform/sim/sim_firmware.h"
#include "sim_machine.h"
#include "network/network_toggles.h"
#include "store/app_settings.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/record_keys.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

constexpr const char* EXPLORER_ADVANCED = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";

std::vector<std::string> keys_of(const std::vector<RevertEntry>& entries) {
    std::vector<std::string> keys;
    for (const auto& entry : entries) keys.push_back(entry.key);
    return keys;
}

std::set<std::string> every_key() {
    std::set<std::string> keys;
    for (const auto& step : revert_all_steps()) keys.insert(step.key);
    return keys;
}

using RevertAll = SimMachine;

TEST_F(RevertAll, RevertsEveryKnownChangeInOrderAndClearsTheRecord) {
    std::vector<std::string> expected;
    for (const auto& tweak : GENERAL_TWEAKS) expected.push_back(tweak_record_key(tweak.key));
    for (const auto& pair : TWEAK_PAIRS) expected.push_back(boost_record_key(pair.row_title));
    expected.emplace_back(BACKGROUND_APPS_RECORD_KEY);
    for (const auto& toggle : network::NETWORK_TOGGLES) expected.push_back(net_record_key(toggle.key));
    expected.emplace_back(NX_DEP_RECORD_KEY);
    expected.push_back(gpu_power_mode_record_key("NVIDIA"));
    expected.push_back(gpu_power_mode_record_key("AMD"));
    for (const auto& setting : graphics::NVIDIA_DRS_SETTINGS) expected.push_back(gpu_setting_record_key(setting.key));

    graphics::testing::start_workers_in_process(*pc);
    ASSERT_TRUE(store::save_applied(every_key()));
    const auto entries = revert_all_quarvel_changes();
    EXPECT_EQ(keys_of(entries), expected);
    // This PC has no AMD card to take its power mode back from.
    const std::string no_amd_card = gpu_power_mode_record_key("AMD");
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.ok, entry.key != no_amd_card) << entry.key << ": " << entry.message;
    }
    EXPECT_EQ(store::load_applied(), std::set<std::string>{no_amd_card});
}

TEST_F(RevertAll, RevertsChangesThatWereNeverApplied) {
    pc->set_value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden", RegType::Dword, std::uint64_t{1});  // the user's choice
    ASSERT_TRUE(find_general_tweak("custom_powerplan")->apply().ok);
    ASSERT_TRUE(network::set_tcp_optimized(true).ok);
    ASSERT_TRUE(firmware::nx_dep_toggle().apply().ok);
    ASSERT_TRUE(store::load_applied().empty());

    revert_all_quarvel_changes();
    EXPECT_EQ(pc->value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden")->value, RegValue(std::uint64_t{2}));
    EXPECT_EQ(platform::sim::active_power_scheme(*pc), POWERCFG_BALANCED_GUID);
    EXPECT_FALSE(network::tcp_is_optimized());
    EXPECT_EQ(platform::sim::boot_nx_policy(*pc), "OptIn");
}

TEST_F(RevertAll, WithoutRightsOnlyTheSuccessesLeaveTheRecord) {
    pc->set_elevated(false);
    ASSERT_TRUE(store::save_applied(every_key()));
    const auto entries = revert_all_quarvel_changes();

    const auto entry = [&](const std::string& key) {
        for (const auto& e : entries) {
            if (e.key == key) return e;
        }
        throw std::runtime_error("no entry " + key);
    };
    EXPECT_TRUE(entry("tweak:show_hidden_files").ok) << "an HKCU value needs no rights";
    EXPECT_EQ(entry("tweak:disable_edge_background"),
              (RevertEntry{"tweak:disable_edge_background", false, platform::NEEDS_ADMIN}));
    EXPECT_FALSE(entry("tweak:disable_sysmain").ok) << "a service needs rights";
    EXPECT_FALSE(entry(std::string(NX_DEP_RECORD_KEY)).ok) << "so does the boot entry";

    const auto recorded = store::load_applied();
    for (const auto& e : entries) EXPECT_EQ(recorded.contains(e.key), !e.ok) << e.key;
}

TEST_F(RevertAll, ARaisingStepFailsWithItsTextAndTheRunGoesOn) {
    store::mark_applied("tweak:first");
    store::mark_applied("tweak:second");
    const std::vector<RevertStep> steps{
        {"tweak:first", []() -> Result { throw std::runtime_error("engine broke"); }},
        {"tweak:second", [] { return Result{true, "Reverted."}; }},
    };
    EXPECT_EQ(run_revert_steps(steps), (std::vector<RevertEntry>{{"tweak:first", false, "engine broke"},
                                                                 {"tweak:second", true, "Reverted."}}));
    EXPECT_EQ(store::load_applied(), (std::set<std::string>{"tweak:first"}));
}

TEST_F(RevertAll, APairWithoutItsRevertModuleRunsNothing) {
    const std::vector<TweakPair> pairs{{"Enable Windows Game Mode", "Disable Windows Game Mode", "Windows Game Mode", ""},
                                       {"Enable Nothing", "Disable Nothing", "Nothing", ""}};
    store::mark_applied("boost:Nothing");
    const auto entries = run_revert_steps(boost_pair_reverts(pairs, GAME_BOOST_MODULES));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].ok) << entries[0].message;
    EXPECT_EQ(entries[1], (RevertEntry{"boost:Nothing", false, "Revert module 'Disable Nothing' not found."}));
    EXPECT_TRUE(store::is_marked_applied("boost:Nothing"));
}

TEST_F(RevertAll, TheWorkerModeRunsItAndExitsZero) {
    ASSERT_TRUE(store::save_applied({"tweak:show_hidden_files", "boost:Windows Game Mode"}));
    pc->set_value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden", RegType::Dword, std::uint64_t{1});
    EXPECT_EQ(app::run_revert_all_worker(app::worker_operations()), 0);
    EXPECT_EQ(pc->value(Hive::HKCU, EXPLORER_ADVANCED, "Hidden")->value, RegValue(std::uint64_t{2}));
    EXPECT_TRUE(store::load_applied().empty());
}

}  // namespace
}  // namespace quarvel::tweaks
