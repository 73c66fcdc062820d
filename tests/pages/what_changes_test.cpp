// "What changes" on the cards and rows of every page that records changes.

#include "pages/what_changes.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>

#include "pages/bios_page.h"
#include "pages/general_tweaks_page.h"
#include "pages/graphics_page.h"
#include "pages/networking_page.h"
#include "pages/repair_boost_pages.h"
#include "tweaks/recorded_actions.h"
#include "tweaks/tweak_catalogue.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using testing::pump_until;
using testing::Session;

// Everything the panel says, line after line.
std::string panel_text(const QFrame* panel) {
    std::string text;
    for (const QLabel* label : panel->findChildren<QLabel*>()) text += label->text().toStdString() + "\n";
    return text;
}

TEST(WhatChanges, EachPageShowsWhatItsChangeAppliesAndReverts) {
    const auto pc = platform::sim::SimPc::create();
    const struct {
        void (*add)(shell::DashboardParts&);
        const char* page;
        std::string record_key;
        std::vector<std::string> says;
    } cases[] = {
        {add_general_tweaks_page, "general_tweaks", "tweak:disable_notifications",
         {"Apply", R"(HKCU\SOFTWARE\Policies\Microsoft\Windows\Explorer\DisableNotificationCenter = 1 (REG_DWORD))",
          "Revert", R"(HKCU\SOFTWARE\Policies\Microsoft\Windows\Explorer\DisableNotificationCenter: deleted)"}},
        {add_general_tweaks_page, "general_tweaks", "tweak:disable_sysmain",
         {"service SysMain: start type disabled", "Needs administrator rights."}},
        {add_networking_page, "networking", "net:throttle", {"NetworkThrottlingIndex"}},
        {add_repair_boost_pages, "game_boost", "boost:Windows Game Mode", {"AllowAutoGameMode"}},
        {add_bios_page, "bios_optimization", "bios:nx_dep", {"runs: bcdedit /set {current} nx AlwaysOn"}},
        {add_graphics_page, "gpu_tweaks", "gpu:power_mode:NVIDIA", {"PowerMizerEnable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record_key);
        Session session(pc, c.add, c.page);
        const QString name = QString::fromStdString("what_changes:" + c.record_key);
        ASSERT_TRUE(pump_until([&] { return session.find(name) != nullptr; }));
        QPushButton* link = session.find(name);
        link->click();
        const QString panel_name = QString::fromStdString("what_changes_panel:" + c.record_key);
        ASSERT_TRUE(pump_until([&] { return link->findChild<QFrame*>(panel_name) != nullptr; }));
        auto* panel = link->findChild<QFrame*>(panel_name);
        EXPECT_TRUE(panel->isVisible());
        const std::string text = panel_text(panel);
        for (const std::string& part : c.says) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        panel->close();
    }
}

TEST(WhatChanges, OnceAppliedTheRevertSideListsWhatTheUserHad) {
    const auto pc = platform::sim::SimPc::create();
    pc->set_value(platform::Hive::HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Search)", "CortanaConsent",
                  platform::RegType::Dword, std::uint64_t{5});
    {
        platform::ScopedSystem guard(pc->system());
        const tweaks::RecordedTweak* cortana = tweaks::find_recorded_tweak("tweak:disable_cortana");
        ASSERT_NE(cortana, nullptr);
        ASSERT_TRUE(tweaks::run_recorded(tweaks::TweakAction::apply, cortana->record_key, cortana->apply_label,
                                         cortana->engine.apply, {}, cortana->engine.touches)
                        .ok);
    }
    Session session(pc, add_general_tweaks_page, "general_tweaks");
    ASSERT_TRUE(pump_until([&] { return session.find("what_changes:tweak:disable_cortana") != nullptr; }));
    QPushButton* link = session.find("what_changes:tweak:disable_cortana");
    link->click();
    auto* panel = link->findChild<QFrame*>("what_changes_panel:tweak:disable_cortana");
    ASSERT_NE(panel, nullptr);
    const std::string text = panel_text(panel);
    const std::string revert = text.substr(text.find("Revert"));
    EXPECT_NE(revert.find("puts back what you had before it was applied"), std::string::npos) << text;
    EXPECT_NE(revert.find("CortanaConsent = 5 (REG_DWORD)"), std::string::npos) << text;
    panel->close();
}

TEST(WhatChanges, AChangeThatDescribesNothingGetsNoLink) {
    testing::test_app();
    const auto pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard(pc->system());
    QWidget parent;
    EXPECT_EQ(what_changes_link("tweak:no_such_tweak", &parent), nullptr);
    EXPECT_NE(what_changes_link("tweak:disable_cortana", &parent), nullptr);
}

}  // namespace
}  // namespace quarvel::pages
