// The registry engines against Wine's (or Windows') own registry, in a key of the
// tests' own under HKCU.

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tweaks/general_tweaks.h"
#include "tweaks/tweak_engine.h"

namespace quarvel::tweaks {
namespace {

using platform::Hive;
using platform::RegType;
using platform::RegValue;

class TweaksOnTheRealRegistry : public ::testing::Test {
protected:
    void SetUp() override { platform::reg_delete_key(Hive::HKCU, KEY); }
    void TearDown() override { platform::reg_delete_key(Hive::HKCU, KEY); }

    static constexpr const char* KEY = R"(Software\Quarvel Tests\Tweak Engine)";
    const std::string deeper = std::string(KEY) + R"(\Deeper)";
    platform::ScopedSystem guard{platform::make_native_system()};
};

TEST_F(TweaksOnTheRealRegistry, MultiValueToggleRoundTrip) {
    const TweakEngine toggle = make_reg_multi_toggle({
        {Hive::HKCU, KEY, "Number", 0u, 1u},
        {Hive::HKCU, deeper, "Word", "Deny", DELETE_ON_REVERT},
    });
    EXPECT_FALSE(toggle.is_applied());

    ASSERT_TRUE(platform::reg_write(Hive::HKCU, KEY, "Number", std::string("0"), "SZ").ok);
    ASSERT_TRUE(platform::reg_write(Hive::HKCU, deeper, "Word", std::string("Deny"), "SZ").ok);
    EXPECT_FALSE(toggle.is_applied()) << "a REG_SZ \"0\" is not the DWORD 0";

    EXPECT_EQ(toggle.apply(), (platform::Result{true, "Applied."}));
    EXPECT_TRUE(toggle.is_applied());
    auto number = platform::reg_read_entry(Hive::HKCU, KEY, "Number");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->type, RegType::Dword);
    EXPECT_EQ(number->value, RegValue(std::uint64_t{0}));
    auto word = platform::reg_read_entry(Hive::HKCU, deeper, "Word");
    ASSERT_TRUE(word);
    EXPECT_EQ(word->type, RegType::Sz);

    EXPECT_EQ(toggle.revert(), (platform::Result{true, "Reverted."}));
    EXPECT_FALSE(toggle.is_applied());
    EXPECT_EQ(platform::reg_read(Hive::HKCU, KEY, "Number"), RegValue(std::uint64_t{1}));
    EXPECT_FALSE(platform::reg_read(Hive::HKCU, deeper, "Word"));
    EXPECT_TRUE(platform::reg_key_exists(Hive::HKCU, deeper)) << "a revert never deletes a key";

    // With the whole key gone the deletes still succeed and the written value comes back.
    ASSERT_TRUE(platform::reg_delete_key(Hive::HKCU, KEY).ok);
    EXPECT_EQ(toggle.revert(), (platform::Result{true, "Reverted."}));
    EXPECT_EQ(platform::reg_read(Hive::HKCU, KEY, "Number"), RegValue(std::uint64_t{1}));
}

TEST_F(TweaksOnTheRealRegistry, ClassicMenuKeyComesAndGoes) {
    // The key is the user's own setting on a real machine: leave one that is there alone.
    if (platform::reg_key_exists(Hive::HKCU, CLASSIC_MENU_CLSID_PATH)) GTEST_SKIP() << "the classic menu is set here";
    const std::string parent = R"(SOFTWARE\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2})";
    const bool parent_was_there = platform::reg_key_exists(Hive::HKCU, parent);
    const GeneralTweak& menu = *find_general_tweak("classic_right_click");
    EXPECT_FALSE(menu.is_applied());
    EXPECT_TRUE(menu.apply().ok);
    EXPECT_TRUE(menu.is_applied());
    EXPECT_EQ(platform::reg_read(Hive::HKCU, CLASSIC_MENU_CLSID_PATH, ""), RegValue(std::string()));
    EXPECT_EQ(menu.revert(), (platform::Result{true, "Restored the Windows 11 right-click menu."}));
    EXPECT_FALSE(menu.is_applied());
    EXPECT_EQ(menu.revert(), (platform::Result{true, "Restored the Windows 11 right-click menu."}));
    EXPECT_EQ(platform::reg_key_exists(Hive::HKCU, parent), true) << "the CLSID key itself stays";
    if (!parent_was_there) platform::reg_delete_key(Hive::HKCU, parent);
}

}  // namespace
}  // namespace quarvel::tweaks
