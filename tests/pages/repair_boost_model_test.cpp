#include "pages/repair_boost_model.h"

#include <gtest/gtest.h>

#include "page_test_support.h"
#include "store/app_settings.h"

namespace quarvel::pages {
namespace {

using platform::Hive;
using platform::RegType;
using testing::LogRecorder;
using testing::SimulatedPc;

struct Shown {
    std::string heading;
    std::vector<std::pair<RowKind, std::string>> rows;

    friend bool operator==(const Shown&, const Shown&) = default;
};

std::vector<Shown> shown(const std::vector<RowSection>& sections) {
    std::vector<Shown> out;
    for (const auto& section : sections) {
        Shown s{section.heading, {}};
        for (const auto& row : section.rows) s.rows.emplace_back(row.kind, row.title());
        out.push_back(s);
    }
    return out;
}

const ModuleRow& row_titled(const std::vector<RowSection>& sections, std::string_view title) {
    for (const auto& section : sections) {
        for (const auto& row : section.rows) {
            if (row.title() == title) return row;
        }
    }
    throw std::runtime_error("no row " + std::string(title));
}

TEST(ModuleRows, FixAndRepairSections) {
    EXPECT_EQ(shown(plan_module_rows(tweaks::FIX_AND_REPAIR_MODULES)),
              (std::vector<Shown>{
                  {"CLEANUP",
                   {{RowKind::run, "Clear temporary files"},
                    {RowKind::run, "Empty Recycle Bin"},
                    {RowKind::run, "Open Disk Cleanup"}}},
                  {"NETWORK",
                   {{RowKind::run, "Flush DNS cache"},
                    {RowKind::network_reset, "Reset network stack (Winsock/TCP-IP)"}}},
                  {"DIAGNOSTICS", {{RowKind::disk_health, "Check disk health (SMART)"}}},
              }));
}

TEST(ModuleRows, GameBoostSectionsShowEachPairOnce) {
    const auto sections = plan_module_rows(tweaks::GAME_BOOST_MODULES);
    EXPECT_EQ(shown(sections), (std::vector<Shown>{
                                   {"WINDOWS",
                                    {{RowKind::paired, "Windows Game Mode"},
                                     {RowKind::paired, "High Performance power plan"},
                                     {RowKind::paired, "Xbox Game Bar / Game DVR"},
                                     {RowKind::background_apps, "Background app priority"}}},
                                   {"DRIVERS", {{RowKind::redirect, "GPU driver optimization"}}},
                                   {"BIOS", {{RowKind::redirect, "Apply gaming BIOS preset"}}},
                               }));
    const auto& game_mode = std::get<ToggleRow>(row_titled(sections, "Windows Game Mode").body);
    EXPECT_EQ(game_mode.toggle.record_key, "boost:Windows Game Mode");
    EXPECT_EQ(game_mode.description, "Turns on the built-in Windows Game Mode setting.");
    EXPECT_EQ(std::get<ToggleRow>(row_titled(sections, "Background app priority").body).toggle.record_key,
              "boost:background_apps");
}

TEST(ModuleRows, APairMissingHalfItsModulesIsNoPair) {
    std::vector<TweakModule> only_apply{*tweaks::find_module("Enable Windows Game Mode")};
    EXPECT_EQ(shown(plan_module_rows(only_apply)),
              (std::vector<Shown>{{"WINDOWS", {{RowKind::run, "Enable Windows Game Mode"}}}}));
}

TEST(ModuleRows, RedirectsNameTheirPages) {
    const auto sections = plan_module_rows(tweaks::GAME_BOOST_MODULES);
    const auto& gpu = std::get<RedirectRow>(row_titled(sections, "GPU driver optimization").body);
    EXPECT_EQ(gpu.button_label, "Open Graphics");
    EXPECT_EQ(gpu.page_key, "gpu_tweaks");
    const auto& bios = std::get<RedirectRow>(row_titled(sections, "Apply gaming BIOS preset").body);
    EXPECT_EQ(bios.button_label, "Open BIOS Optimization");
    EXPECT_EQ(bios.page_key, "bios_optimization");
}

TEST(ModuleRows, OnlyDestructiveRowsAndTheResetAsk) {
    const auto sections = plan_module_rows(tweaks::FIX_AND_REPAIR_MODULES);
    const auto confirmation = [&](std::string_view title) {
        return std::get<OneShotRow>(row_titled(sections, title).body).confirmation;
    };
    EXPECT_EQ(confirmation("Clear temporary files"),
              (Confirmation{"Clear temporary files",
                            "Deletes files from your system temp folder.\n\nThis can't be undone. Continue?"}));
    EXPECT_TRUE(confirmation("Empty Recycle Bin").has_value());
    EXPECT_FALSE(confirmation("Open Disk Cleanup").has_value());
    EXPECT_FALSE(confirmation("Flush DNS cache").has_value());
    EXPECT_FALSE(confirmation("Check disk health (SMART)").has_value());
    EXPECT_EQ(confirmation("Reset network stack (Winsock/TCP-IP)")->title, "Reset network stack?");
}

TEST(ModuleRows, OneShotResultsAndTheirColours) {
    const auto sections = plan_module_rows(tweaks::FIX_AND_REPAIR_MODULES);
    const auto& disk = std::get<OneShotRow>(row_titled(sections, "Check disk health (SMART)").body);
    const auto& reset = std::get<OneShotRow>(row_titled(sections, "Reset network stack (Winsock/TCP-IP)").body);
    const Result attention{false, "Attention needed \xE2\x80\x94 Disk (SSD): Warning"};
    EXPECT_EQ(one_shot_result(disk, attention), (StatusLine{attention.message, std::string(config::COLOR_WARNING)}));
    EXPECT_EQ(one_shot_result(reset, {false, "x"}).color, config::COLOR_DANGER);
    EXPECT_EQ(one_shot_result(reset, {true, "x"}).color, config::COLOR_SUCCESS);
    EXPECT_EQ(disk.busy_button, "Checking...");
    EXPECT_EQ(disk.busy_status, "Reading drive health...");
    EXPECT_EQ(reset.busy_status, "Resetting network stack...");
}

TEST(ModuleRows, RunRowLogsUnderTheModuleTitle) {
    SimulatedPc sim;
    LogRecorder log;
    const auto sections = plan_module_rows(tweaks::FIX_AND_REPAIR_MODULES);
    const auto& clear = std::get<OneShotRow>(row_titled(sections, "Clear temporary files").body);
    const Result result = run_one_shot(clear, log.callback());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(log.entries(), (std::vector<std::pair<std::string, bool>>{{"Clear temporary files: " + result.message,
                                                                         true}}));
}

// ---------------------------------------------------------------- switchable rows

constexpr const char* GAME_BAR_KEY = "Software\\Microsoft\\GameBar";

TEST(BoostRows, GameModeStaysActiveAcrossOutsideChangesUntilReverted) {
    SimulatedPc sim;
    LogRecorder log;
    const auto sections = plan_module_rows(tweaks::GAME_BOOST_MODULES);
    const auto& game_mode = std::get<ToggleRow>(row_titled(sections, "Windows Game Mode").body);
    sim.pc->set_value(Hive::HKCU, GAME_BAR_KEY, "AllowAutoGameMode", RegType::Dword, std::uint64_t{0});
    EXPECT_FALSE(toggle_row_applied(game_mode));

    const Result applied = tweaks::run_toggle(game_mode.toggle, TweakAction::apply, log.callback());
    ASSERT_TRUE(applied.ok) << applied.message;
    EXPECT_EQ(finish_toggle(game_mode, applied).applied, true);
    EXPECT_TRUE(finish_toggle(game_mode, applied).status.text.empty());

    // Switched off in Windows' own settings: the row reads the record, not Windows.
    sim.pc->set_value(Hive::HKCU, GAME_BAR_KEY, "AllowAutoGameMode", RegType::Dword, std::uint64_t{0});
    EXPECT_TRUE(toggle_row_applied(game_mode));

    sim.pc->set_value(Hive::HKCU, GAME_BAR_KEY, "AllowAutoGameMode", RegType::Dword, std::uint64_t{1});
    const Result reverted = tweaks::run_toggle(game_mode.toggle, TweakAction::revert, log.callback());
    ASSERT_TRUE(reverted.ok);
    EXPECT_FALSE(toggle_row_applied(game_mode));
    EXPECT_EQ(std::get<std::uint64_t>(sim.pc->value(Hive::HKCU, GAME_BAR_KEY, "AllowAutoGameMode")->value), 0u);
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "Enable Windows Game Mode: " + applied.message);
    EXPECT_EQ(entries[1].first, "Disable Windows Game Mode: " + reverted.message);
}

TEST(BoostRows, FailedApplyKeepsInactiveWithTheErrorInRed) {
    SimulatedPc sim({.default_machine = false});  // no GameBar key: Game Mode cannot be set
    const auto sections = plan_module_rows(tweaks::GAME_BOOST_MODULES);
    const auto& game_mode = std::get<ToggleRow>(row_titled(sections, "Windows Game Mode").body);
    const Result result = tweaks::run_toggle(game_mode.toggle, TweakAction::apply, {});
    ASSERT_FALSE(result.ok);
    const auto after = finish_toggle(game_mode, result);
    EXPECT_FALSE(after.applied);
    EXPECT_EQ(after.status, (StatusLine{result.message, std::string(config::COLOR_DANGER)}));
    EXPECT_FALSE(store::is_marked_applied("boost:Windows Game Mode"));
    EXPECT_TRUE(toggle_look(after.applied).apply.enabled);
}

}  // namespace
}  // namespace quarvel::pages
