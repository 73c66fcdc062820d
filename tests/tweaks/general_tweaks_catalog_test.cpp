// The catalog checked row by row against the table the General tweaks page is built
// from: order, texts, categories, risk and which checks start a tool.

#include <set>

#include "sim_machine.h"
#include "tweaks/general_tweaks.h"

namespace quarvel::tweaks {
namespace {

using testing::SimMachine;

// One expected row, kept apart from the production table so that a change to a text, flag or
// position there fails until it is repeated here. The two flags are adjacent bools, so the
// compiler will not notice if they are swapped.
struct CatalogRow {
    const char* key;
    const char* title;
    const char* category;
    bool high_risk;
    bool slow;
    const char* description;
};

// These names make the few true flags stand out among the rows. RISK belongs in the fourth column
// and SLOW in the fifth; both are plain true, so a name in the wrong column still compiles and
// only the comparison with the real table catches it.
constexpr bool RISK = true;
constexpr bool SLOW = true;

// Rows are matched by index, so a new tweak has to be inserted at the same position in both
// tables. Rows of one category stay together, in the order of the tabs tested further down. The
// five SLOW rows are exactly the tweaks without entries in REGISTRY_ROWS, since they work through
// services or power plans; the other 28 of the 33 each have at least one registry entry there.
const CatalogRow CATALOG[] = {
    {"disable_notifications", "Disable Notifications", "Performance", false, false,
     "Disables Windows notification center and toast notifications for less interruptions."},
    {"disable_animations", "Disable Animations", "Performance", false, false,
     "Turns off all Windows animations for snappier UI responses."},
    {"disable_bluetooth", "Disable Bluetooth", "Performance", false, SLOW,
     "Disables Bluetooth service to save power and reduce background processes. Skip this if you use wireless "
     "headphones, controllers, or other Bluetooth devices."},
    {"disable_game_dvr", "Disable Game DVR", "Performance", false, false,
     "Disables Xbox Game DVR background recording for better gaming performance."},
    {"disable_edge_background", "Disable Edge Background Tasks", "Performance", false, false,
     "Stops Microsoft Edge from running in the background when closed."},
    {"disable_search_indexing", "Disable Search Indexing", "Performance", false, SLOW,
     "Disables Windows Search indexing service to reduce disk and CPU usage. File search in Explorer will be slower "
     "after disabling."},
    {"disable_sysmain", "Disable Superfetch/SysMain", "Performance", false, SLOW,
     "Disables Superfetch service which preloads apps into RAM. Recommended for SSD users. HDD users may experience "
     "slower app loading."},
    {"disable_background_apps", "Disable Background Apps", "Performance", false, false,
     "Prevents UWP apps from running in the background."},
    {"disable_startup_delay", "Disable Startup Delay", "Performance", false, false,
     "Removes the 10-second startup delay for faster boot times."},
    {"disable_fast_startup", "Disable Fast Startup", "Power", false, false,
     "Disables hybrid shutdown for cleaner restarts and fewer boot issues. Boot time may increase slightly but "
     "prevents driver conflicts."},
    {"custom_powerplan", "Custom Powerplan", "Power", false, SLOW,
     "Creates and applies an ultimate performance power plan. Best for desktops — laptops may drain faster and "
     "throttle. Don't combine with the Apex Power Plan."},
    {"disable_core_parking", "Disable Core Parking", "Power", RISK, SLOW,
     "Prevents CPU cores from being parked for maximum performance. Increases power draw and heat. Best for desktops "
     "with good cooling — may cause laptop overheating."},
    {"set_telemetry_basic", "Set Telemetry to Basic", "Privacy & Telemetry", false, false,
     "Sets Windows diagnostic data to the Basic level. Reduces data collection to required telemetry only. Safe for "
     "all editions of Windows."},
    {"disable_advertising_id", "Disable Advertising ID", "Privacy & Telemetry", false, false,
     "Disables the unique advertising ID used to track you across apps."},
    {"disable_feedback_requests", "Disable Feedback Requests", "Privacy & Telemetry", false, false,
     "Stops Windows from asking for feedback."},
    {"disable_activity_history", "Disable Activity History", "Privacy & Telemetry", false, false,
     "Prevents Windows from tracking your activity history."},
    {"disable_location_tracking", "Disable Location Tracking", "Privacy & Telemetry", false, false,
     "Disables location services for improved privacy. Weather apps and Find My Device will stop working."},
    {"disable_cortana", "Disable Cortana", "Privacy & Telemetry", false, false, "Completely disables Cortana assistant."},
    {"classic_right_click", "Classic Right-Click Menu", "QOL", false, false,
     "Restores the classic Windows 10 right-click context menu in Windows 11. Requires Explorer restart or reboot to "
     "take effect."},
    {"disable_widgets", "Disable Widgets", "QOL", false, false, "Disables the Widgets feature on the taskbar."},
    {"disable_chat_icon", "Disable Chat Icon", "QOL", false, false, "Removes the Teams Chat icon from the taskbar."},
    {"disable_start_menu_suggestions", "Disable Start Menu Suggestions", "QOL", false, false,
     "Removes suggested apps and content from the Start Menu."},
    {"show_file_extensions", "Show File Extensions", "QOL", false, false,
     "Shows file extensions for all files in Explorer."},
    {"show_hidden_files", "Show Hidden Files", "QOL", false, false, "Shows hidden files and folders in Explorer."},
    {"disable_windows_tips", "Disable Windows Tips", "QOL", false, false,
     "Stops Windows from showing tips and suggestions."},
    {"disable_bing_search", "Disable Bing Search", "QOL", false, false,
     "Disables Bing in Windows Search. Keeps Start search local only for faster response."},
    {"disable_prefetch", "Disable Prefetch", "Memory", false, false,
     "Disables Prefetch feature which preloads app data. Reduces disk usage. Best for SSD users. May increase app "
     "launch times on HDDs."},
    {"large_system_cache", "Large System Cache", "Memory", RISK, false,
     "Optimizes memory for programs rather than file cache. Can cause instability on systems with 8 GB RAM or less. "
     "Skip on low-RAM machines."},
    {"disable_mouse_acceleration", "Disable Mouse Acceleration", "Peripherals", false, false,
     "Disables mouse pointer acceleration for more precise control."},
    {"disable_sticky_keys", "Disable Sticky Keys", "Peripherals", false, false,
     "Disables the Sticky Keys shortcut (pressing Shift 5 times)."},
    {"disable_filter_keys", "Disable Filter Keys", "Peripherals", false, false,
     "Disables the Filter Keys accessibility shortcut."},
    {"disable_toggle_keys", "Disable Toggle Keys", "Peripherals", false, false,
     "Disables the Toggle Keys accessibility shortcut."},
    {"disable_network_data_usage", "Disable Network Data Usage", "Network", false, false,
     "Stops Windows from tracking network data usage."},
};

TEST(GeneralTweaksCatalog, HoldsEveryRowInDisplayOrder) {
    // This has to be an ASSERT, because the loop indexes both tables with the same counter and
    // would read past the end of the shorter one if the sizes differed.
    ASSERT_EQ(GENERAL_TWEAKS.size(), std::size(CATALOG));
    for (std::size_t i = 0; i < std::size(CATALOG); ++i) {
        const CatalogRow& row = CATALOG[i];
        const GeneralTweak& tweak = GENERAL_TWEAKS[i];
        // Names the expected key in each failure below, so a shifted table shows where the order
        // first diverges instead of only two unequal texts.
        SCOPED_TRACE(row.key);
        EXPECT_EQ(tweak.key, row.key);
        EXPECT_EQ(tweak.title, row.title);
        EXPECT_EQ(tweak.category, row.category);
        EXPECT_EQ(tweak.high_risk, row.high_risk);
        EXPECT_EQ(tweak.slow, row.slow);
        EXPECT_EQ(tweak.description, row.description);
        // The three callables are checked for being set because the other tests call them without
        // testing first, and an empty one would fail there in a less obvious way.
        EXPECT_TRUE(tweak.is_applied && tweak.apply && tweak.revert);
        // Compares addresses, not contents: the lookup has to return the table's own entry. This
        // also rules out duplicate keys, because one key can lead to only one address and the
        // second row carrying it would fail.
        EXPECT_EQ(find_general_tweak(row.key), &tweak);
    }
}

TEST(GeneralTweaksCatalog, CategoriesAreTheSevenTabsEachWithATweakAndAColour) {
    // The pairs give both the tab order and the colour of each tab. Names are matched as exact
    // text, including the ampersand in "Privacy & Telemetry", since the same string is the lookup
    // key for the colour.
    const std::pair<const char*, const char*> tabs[] = {
        {"Performance", "#3B82F6"}, {"Power", "#F97316"},       {"Privacy & Telemetry", "#FB7185"},
        {"QOL", "#2DD4BF"},         {"Memory", "#A78BFA"},      {"Peripherals", "#F472B6"},
        {"Network", "#22D3EE"},
    };
    // Stops before the loop if a category was added or removed, as the loop uses the index of this
    // list for the production lists too.
    ASSERT_EQ(TWEAK_CATEGORIES.size(), std::size(tabs));
    for (std::size_t i = 0; i < std::size(tabs); ++i) {
        EXPECT_EQ(TWEAK_CATEGORIES[i], tabs[i].first);
        EXPECT_EQ(tweak_category_color(tabs[i].first), tabs[i].second);
        // The colour list has to follow the same order as the category list. The lookup by name in
        // the line above would still succeed if the two orders drifted apart, so the position is
        // checked on its own.
        EXPECT_EQ(TWEAK_CATEGORY_COLORS[i].first, tabs[i].first);
    }
    // The set collapses the categories of all tweaks to the distinct names, here 33 tweaks to 7
    // names. A tab that lost its last tweak would make the count 6 and fail. A misspelt category
    // would raise it to 8 as long as the correct name is still used elsewhere.
    std::set<std::string> used;
    for (const GeneralTweak& tweak : GENERAL_TWEAKS) used.insert(tweak.category);
    EXPECT_EQ(used.size(), TWEAK_CATEGORIES.size());
    // Unknown names are ordinary input for both lookups: the colour comes back as empty text and
    // the tweak as a null pointer, so callers have to test the result before using it.
    EXPECT_EQ(tweak_category_color("Gaming"), "");
    EXPECT_EQ(find_general_tweak("no_such_tweak"), nullptr);
}

// The registry tweaks' values: what apply writes, with its type, and what revert
// writes or deletes. Entries of one tweak in their order.
struct RegistryRow {
    const char* key;
    Hive hive;
    const char* path;
    const char* name;
    // The alternative held here also fixes the expected registry type: 1u stands for a DWORD and
    // "1" for a string value. Writing the right digits in the wrong form is therefore a failure,
    // not a match.
    TweakValue on;
    // An empty optional means that revert removes the value altogether, which differs from writing
    // 0 or an empty string.
    std::optional<TweakValue> off;
};

constexpr Hive HKCU = Hive::HKCU;
constexpr Hive HKLM = Hive::HKLM;
// Gives the empty optional a readable name in the last column of the table.
constexpr auto DELETED = std::nullopt;
// Five entries from five different tweaks share this key, so applying or reverting one of them
// must touch only its own named value and leave its neighbours alone.
constexpr const char* ADVANCED = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";
constexpr const char* CDM = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\ContentDeliveryManager)";
constexpr const char* MM = R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";

// A tweak with several values has one row for each, all under the same key. The u suffix selects
// the number form and quotes the text form, and one tweak may mix them: disable_animations writes
// MinAnimate as text and TaskbarAnimations as a number. The revert value is not always the
// opposite of the applied one: Hidden goes from 1 to 2, and the mouse values go from 0, 0, 0 to 1,
// 6, 10.
const RegistryRow REGISTRY_ROWS[] = {
    {"disable_notifications", HKCU, R"(SOFTWARE\Policies\Microsoft\Windows\Explorer)", "DisableNotificationCenter", 1u, DELETED},
    {"disable_notifications", HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\PushNotifications)", "ToastEnabled", 0u, 1u},
    {"disable_animations", HKCU, R"(Control Panel\Desktop\WindowMetrics)", "MinAnimate", "0", "1"},
    {"disable_animations", HKCU, ADVANCED, "TaskbarAnimations", 0u, 1u},
    {"disable_game_dvr", HKCU, R"(System\GameConfigStore)", "GameDVR_Enabled", 0u, 1u},
    {"disable_game_dvr", HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\GameDVR)", "AppCaptureEnabled", 0u, 1u},
    {"disable_edge_background", HKLM, R"(SOFTWARE\Policies\Microsoft\Edge)", "BackgroundModeEnabled", 0u, DELETED},
    {"disable_background_apps", HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications)", "GlobalUserDisabled", 1u, 0u},
    {"disable_startup_delay", HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Serialize)", "StartupDelayInMSec", 0u, DELETED},
    {"disable_fast_startup", HKLM, R"(SYSTEM\CurrentControlSet\Control\Session Manager\Power)", "HiberbootEnabled", 0u, 1u},
    {"set_telemetry_basic", HKLM, R"(SOFTWARE\Policies\Microsoft\Windows\DataCollection)", "AllowTelemetry", 1u, 3u},
    {"disable_advertising_id", HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\AdvertisingInfo)", "Enabled", 0u, 1u},
    {"disable_feedback_requests", HKCU, R"(SOFTWARE\Microsoft\Siuf\Rules)", "NumberOfSIUFInPeriod", 0u, DELETED},
    {"disable_feedback_requests", HKCU, R"(SOFTWARE\Microsoft\Siuf\Rules)", "PeriodInNanoSeconds", 0u, DELETED},
    {"disable_activity_history", HKLM, R"(SOFTWARE\Policies\Microsoft\Windows\System)", "EnableActivityFeed", 0u, 1u},
    {"disable_activity_history", HKLM, R"(SOFTWARE\Policies\Microsoft\Windows\System)", "PublishUserActivities", 0u, 1u},
    {"disable_activity_history", HKLM, R"(SOFTWARE\Policies\Microsoft\Windows\System)", "UploadUserActivities", 0u, 1u},
    {"disable_location_tracking", HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\CapabilityAccessManager\ConsentStore\location)", "Value", "Deny", "Allow"},
    {"disable_cortana", HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Search)", "CortanaConsent", 0u, 1u},
    {"classic_right_click", HKCU, R"(SOFTWARE\Classes\CLSID\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\InprocServer32)", "", "", DELETED},
    {"disable_widgets", HKCU, ADVANCED, "TaskbarDa", 0u, 1u},
    {"disable_chat_icon", HKCU, ADVANCED, "TaskbarMn", 0u, 1u},
    {"disable_start_menu_suggestions", HKCU, CDM, "SystemPaneSuggestionsEnabled", 0u, 1u},
    {"disable_start_menu_suggestions", HKCU, CDM, "SubscribedContent-338388Enabled", 0u, 1u},
    {"show_file_extensions", HKCU, ADVANCED, "HideFileExt", 0u, 1u},
    {"show_hidden_files", HKCU, ADVANCED, "Hidden", 1u, 2u},
    {"disable_windows_tips", HKCU, CDM, "SoftLandingEnabled", 0u, 1u},
    {"disable_bing_search", HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Search)", "BingSearchEnabled", 0u, 1u},
    {"disable_prefetch", HKLM, R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters)", "EnablePrefetcher", 0u, 3u},
    {"large_system_cache", HKLM, MM, "LargeSystemCache", 1u, 0u},
    {"disable_mouse_acceleration", HKCU, R"(Control Panel\Mouse)", "MouseSpeed", "0", "1"},
    {"disable_mouse_acceleration", HKCU, R"(Control Panel\Mouse)", "MouseThreshold1", "0", "6"},
    {"disable_mouse_acceleration", HKCU, R"(Control Panel\Mouse)", "MouseThreshold2", "0", "10"},
    {"disable_sticky_keys", HKCU, R"(Control Panel\Accessibility\StickyKeys)", "Flags", "58", "506"},
    {"disable_filter_keys", HKCU, R"(Control Panel\Accessibility\Keyboard Response)", "Flags", "58", "122"},
    {"disable_toggle_keys", HKCU, R"(Control Panel\Accessibility\ToggleKeys)", "Flags", "34", "58"},
    {"disable_network_data_usage", HKLM, R"(SYSTEM\CurrentControlSet\Services\Ndu)", "Start", 4u, 2u},
};

// Turns the table's value into the type the simulated registry returns, so both sides can be
// compared directly. Each alternative is wrapped in RegValue explicitly because std::visit needs
// the same return type for all of them.
RegValue stored(const TweakValue& value) {
    return std::visit([](const auto& v) { return RegValue(v); }, value);
}

using GeneralTweaksRegistry = SimMachine;

// Each row runs its whole tweak forward and back but inspects only its own value. A tweak with
// three rows, such as disable_activity_history, is therefore applied and reverted three times on
// the same machine, and each pass has to work after the one before.
TEST_F(GeneralTweaksRegistry, ApplyAndRevertWriteTheirValuesWithTheirTypes) {
    for (const RegistryRow& row : REGISTRY_ROWS) {
        SCOPED_TRACE(std::string(row.key) + " " + row.name);
        const GeneralTweak* tweak = find_general_tweak(row.key);
        // The pointer is used on the next line, so a misspelt key in the table has to end the test
        // here.
        ASSERT_NE(tweak, nullptr);
        ASSERT_TRUE(tweak->apply().ok);
        // Read between apply and revert, as revert overwrites or removes the value. The ASSERT
        // that follows guards the accesses to its type and value.
        auto applied = pc->value(row.hive, row.path, row.name);
        ASSERT_TRUE(applied);
        // The expected type comes from the alternative held by the row, so the table needs no
        // separate type column: a std::uint32_t gives Dword, and text gives Sz.
        EXPECT_EQ(applied->type, std::holds_alternative<std::uint32_t>(row.on) ? RegType::Dword : RegType::Sz);
        EXPECT_EQ(applied->value, stored(row.on));

        ASSERT_TRUE(tweak->revert().ok);
        auto reverted = pc->value(row.hive, row.path, row.name);
        // The two forms of revert need opposite checks. With a value given, it has to exist and
        // match: AllowTelemetry goes from 1 to 3. With DELETED, it has to be gone: a
        // StartupDelayInMSec left at 0 would still be the value that apply wrote, so merely
        // finding it there is a failure.
        if (row.off) {
            ASSERT_TRUE(reverted);
            EXPECT_EQ(reverted->value, stored(*row.off));
        } else {
            EXPECT_FALSE(reverted);
        }
    }
}

}  // namespace
}  // namespace quarvel::tweaks
