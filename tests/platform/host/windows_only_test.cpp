// Off Windows the registry, elevation and shell answer "Windows only." or nothing,
// both through the seam and when their host parts are asked directly.

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace quarvel::platform {
namespace {

const Result WINDOWS_ONLY_RESULT{false, WINDOWS_ONLY};

void expect_windows_only_answers() {
    EXPECT_FALSE(reg_read(Hive::HKCU, "Software\\Quarvel", "Value").has_value());
    EXPECT_FALSE(reg_read_entry(Hive::HKLM, "SYSTEM", "").has_value());
    EXPECT_EQ(reg_write(Hive::HKCU, "Software\\Quarvel", "Value", std::uint64_t{1}), WINDOWS_ONLY_RESULT);
    EXPECT_EQ(reg_write(Hive::HKCU, "Software\\Quarvel", "Text", std::string("x"), "SZ"), WINDOWS_ONLY_RESULT);
    EXPECT_EQ(reg_delete(Hive::HKCU, "Software\\Quarvel", "Value"), WINDOWS_ONLY_RESULT);
    EXPECT_EQ(reg_create_key(Hive::HKCU, "Software\\Quarvel"), WINDOWS_ONLY_RESULT);
    EXPECT_EQ(reg_delete_key(Hive::HKCU, "Software\\Quarvel"), WINDOWS_ONLY_RESULT);
    EXPECT_EQ(reg_set_default(Hive::HKCU, "Software\\Quarvel", "x"), WINDOWS_ONLY_RESULT);
    EXPECT_FALSE(reg_key_exists(Hive::HKLM, "SOFTWARE"));
    EXPECT_TRUE(reg_sub_keys(Hive::HKLM, "SOFTWARE").empty());
    EXPECT_TRUE(reg_values(Hive::HKLM, "SOFTWARE").empty());

    EXPECT_FALSE(is_running_as_admin());
    const ElevatedStart elevated = start_elevated("/bin/true", "", 1);
    EXPECT_FALSE(elevated.started);
    EXPECT_EQ(elevated.error, WINDOWS_ONLY);

    EXPECT_EQ(shell_open_url("https://example.com/"), WINDOWS_ONLY_RESULT);
    EXPECT_EQ(shell_open_path("/tmp"), WINDOWS_ONLY_RESULT);
    EXPECT_EQ(shell_show_in_folder("/tmp"), WINDOWS_ONLY_RESULT);
}

TEST(HostWindowsOnly, TheSeamAnswersWindowsOnly) {
    ScopedSystem guard(make_native_system());
    EXPECT_FALSE(is_windows());
    expect_windows_only_answers();
}

TEST(HostWindowsOnly, TheHostPartsAnswerWindowsOnlyThemselves) {
    // Claiming Windows gets the seam's checks out of the way, so the host's own
    // registry, elevation and shell give the answers.
    auto system = make_native_system();
    system->windows = true;
    ScopedSystem guard(system);
    expect_windows_only_answers();
}

}  // namespace
}  // namespace quarvel::platform
