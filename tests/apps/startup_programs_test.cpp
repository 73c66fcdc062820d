#include "apps/startup_programs.h"

#include <gtest/gtest.h>

#include "apps_test_support.h"

namespace quarvel::apps {
namespace {

using platform::Hive;
using platform::RegType;
using testing::EmptyPc;

constexpr const char* HKLM_RUN = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";

class StartupPrograms : public EmptyPc {
protected:
    void run_entry(const std::string& name, const std::string& command, RegType type = RegType::Sz) {
        pc->set_value(Hive::HKCU, STARTUP_RUN_KEY, name, type, command);
    }
    void backup_entry(const std::string& name, const std::string& command) {
        pc->set_value(Hive::HKCU, STARTUP_BACKUP_KEY, name, RegType::Sz, command);
    }
    std::optional<std::string> text_in(const char* key, const std::string& name) {
        auto entry = pc->value(Hive::HKCU, key, name);
        if (!entry) return std::nullopt;
        EXPECT_EQ(entry->type, RegType::Sz);
        return std::get<std::string>(entry->value);
    }
};

TEST_F(StartupPrograms, ListsNothingWithoutEitherKey) { EXPECT_TRUE(list_startup_programs().empty()); }

TEST_F(StartupPrograms, OrdersByCharacterCodesWithTheBackupWinningAName) {
    run_entry("Steam", R"("C:\Steam\steam.exe" -silent)");
    run_entry("discord", R"(C:\Discord\Update.exe --processStart Discord.exe)");
    run_entry("OneDrive", R"("C:\OneDrive\OneDrive.exe" /background)", RegType::ExpandSz);
    run_entry("Spotify", "C:\\Spotify.exe");
    backup_entry("spotify", "C:\\Spotify.exe --minimized");
    backup_entry("Zoom", "C:\\Zoom.exe");
    pc->set_value(Hive::HKCU, STARTUP_RUN_KEY, "NotACommand", RegType::Dword, std::uint64_t{1});
    pc->set_value(Hive::HKLM, HKLM_RUN, "SecurityHealth", RegType::Sz, std::string("SecurityHealthSystray.exe"));

    const std::vector<StartupProgram> expected{
        {"OneDrive", R"("C:\OneDrive\OneDrive.exe" /background)", true},
        {"Steam", R"("C:\Steam\steam.exe" -silent)", true},
        {"Zoom", "C:\\Zoom.exe", false},
        {"discord", R"(C:\Discord\Update.exe --processStart Discord.exe)", true},
        {"spotify", "C:\\Spotify.exe --minimized", false},
    };
    EXPECT_EQ(list_startup_programs(), expected);
}

TEST_F(StartupPrograms, SwitchingOffAndOnKeepsTheExactCommandUnderTheSameName) {
    const std::string command = R"("C:\Program Files (x86)\Steam\steam.exe" -silent  "%USERPROFILE%")";
    run_entry("Steam", command, RegType::ExpandSz);

    EXPECT_EQ(set_startup_program_enabled("Steam", command, false), (platform::Result{true, "Updated"}));
    EXPECT_FALSE(pc->value(Hive::HKCU, STARTUP_RUN_KEY, "Steam"));
    EXPECT_EQ(text_in(STARTUP_BACKUP_KEY, "Steam"), command);
    EXPECT_EQ(list_startup_programs(), (std::vector<StartupProgram>{{"Steam", command, false}}));

    EXPECT_EQ(set_startup_program_enabled("Steam", command, true), (platform::Result{true, "Updated"}));
    EXPECT_EQ(text_in(STARTUP_RUN_KEY, "Steam"), command);
    EXPECT_FALSE(pc->value(Hive::HKCU, STARTUP_BACKUP_KEY, "Steam"));
}

TEST_F(StartupPrograms, AnEntryInBothKeysIsListedOffAndSwitchingItOnLeavesOnlyTheRunValue) {
    run_entry("Discord", "old command");
    backup_entry("Discord", "backup command");
    EXPECT_EQ(list_startup_programs(), (std::vector<StartupProgram>{{"Discord", "backup command", false}}));

    EXPECT_TRUE(set_startup_program_enabled("Discord", "backup command", true).ok);
    EXPECT_EQ(text_in(STARTUP_RUN_KEY, "Discord"), "backup command");
    EXPECT_FALSE(pc->value(Hive::HKCU, STARTUP_BACKUP_KEY, "Discord"));
}

TEST_F(StartupPrograms, ARefusedWriteFailsWithItsTextAndLeavesTheOtherKeyAlone) {
    run_entry("Steam", "steam.exe");
    pc->refuse_access(Hive::HKCU, STARTUP_BACKUP_KEY);

    const platform::Result result = set_startup_program_enabled("Steam", "steam.exe", false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, platform::NEEDS_ADMIN);
    EXPECT_EQ(text_in(STARTUP_RUN_KEY, "Steam"), "steam.exe");
}

// The copy written first must go again, or the entry would be both off and still
// starting with Windows.
TEST(StartupProgramsRefused, ARemovalFailsAndPutsTheTargetKeyBackAsItWas) {
    struct Case {
        const char* what;
        bool enable;
        bool target_held_a_value;
    };
    for (const Case& c : {Case{"switching off", false, false}, Case{"switching on", true, false},
                          Case{"switching off over an old backup", false, true}}) {
        SCOPED_TRACE(c.what);
        auto pc = platform::sim::SimPc::create({.default_machine = false});
        platform::ScopedSystem scoped(pc->system());
        const char* from = c.enable ? STARTUP_BACKUP_KEY : STARTUP_RUN_KEY;
        const char* to = c.enable ? STARTUP_RUN_KEY : STARTUP_BACKUP_KEY;
        pc->set_value(Hive::HKCU, from, "Steam", RegType::Sz, std::string("steam.exe"));
        if (c.target_held_a_value) pc->set_value(Hive::HKCU, to, "Steam", RegType::ExpandSz, std::string("older.exe"));
        pc->refuse_access(Hive::HKCU, from);

        const platform::Result result = set_startup_program_enabled("Steam", "steam.exe", c.enable);
        EXPECT_EQ(result, (platform::Result{false, platform::NEEDS_ADMIN}));
        const auto left = pc->value(Hive::HKCU, to, "Steam");
        if (c.target_held_a_value) {
            ASSERT_TRUE(left);
            EXPECT_EQ(left->type, RegType::ExpandSz);
            EXPECT_EQ(std::get<std::string>(left->value), "older.exe");
        } else {
            EXPECT_FALSE(left);
        }
    }
}

TEST(StartupProgramsOffWindows, ListNothingAndSwitchNothing) {
    testing::OffWindows off;
    EXPECT_TRUE(list_startup_programs().empty());
    EXPECT_EQ(set_startup_program_enabled("Steam", "steam.exe", false), (platform::Result{false, "Windows only."}));
}

}  // namespace
}  // namespace quarvel::apps
