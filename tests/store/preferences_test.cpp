#include "store/preferences.h"

#include <gtest/gtest.h>

#include "store/app_settings.h"

namespace quarvel::store {
namespace {

TEST(TypedPreferences, AStoredValueOfAnotherTypeReadsAsTheDefault) {
    const Preferences prefs(Json{
        {"remember_settings", "no"},
        {"last_page", 7},
        {"tweaks_filter", "Gaming"},
        {"auto_admin", false},
        {"installer_size", 1.5},
        {"exe_stamp", nullptr},
        {"dismissed_update", "2.2#3"},
    });
    EXPECT_TRUE(prefs.get(REMEMBER_SETTINGS));
    EXPECT_EQ(prefs.get(LAST_PAGE), "home");
    EXPECT_EQ(prefs.get(TWEAKS_FILTER), "Gaming");
    EXPECT_FALSE(prefs.get(AUTO_ADMIN));
    EXPECT_EQ(prefs.get(INSTALLER_SIZE), 0);
    EXPECT_EQ(prefs.get(EXE_STAMP), "");
    EXPECT_EQ(prefs.get(DISMISSED_UPDATE), "2.2#3");
    EXPECT_EQ(prefs.get(DEBLOAT_SORT), "name");  // missing
    EXPECT_EQ(Preferences(Json{{"installer_size", 73400320}}).get(INSTALLER_SIZE), 73400320);
    EXPECT_EQ(Preferences(Json::array({1})).get(LAST_PAGE), "home");
}

TEST(TypedPreferences, ChangesReplaceOnlyTheirOwnMembersAndLeaveTheRestAsStored) {
    Preferences prefs(Json{{"last_page", 7}, {"stranger", "kept in memory"}});
    prefs.apply(PrefChanges().set(TWEAKS_FILTER, "QOL").set(INSTALLER_SIZE, 12));
    prefs.set(REMEMBER_SETTINGS, false);
    EXPECT_EQ(prefs.json(), (Json{{"last_page", 7},
                                  {"stranger", "kept in memory"},
                                  {"tweaks_filter", "QOL"},
                                  {"installer_size", 12},
                                  {"remember_settings", false}}));
}

TEST(TypedPreferences, TheTableGivesTheStoredDefaultsAndTheAlwaysKeptKeys) {
    EXPECT_EQ(Preferences().json(), default_prefs());
    EXPECT_EQ(default_prefs().dump(), R"({"remember_settings":true,"last_page":"home","tweaks_filter":"all",)"
                                      R"("debloat_filter":"all","debloat_sort":"name","auto_admin":true,)"
                                      R"("dismissed_update":"","installer_size":0,"exe_stamp":"",)"
                                      R"("restore_point_before_batch":true})");
    EXPECT_EQ(always_kept_prefs(),
              (std::vector<std::string>{"auto_admin", "dismissed_update", "installer_size", "exe_stamp",
                                        "restore_point_before_batch"}));
}

}  // namespace
}  // namespace quarvel::store
