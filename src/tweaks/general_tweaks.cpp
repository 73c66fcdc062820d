#include "tweaks/general_tweaks.h"

namespace quarvel::tweaks {

namespace {

constexpr Hive HKCU = Hive::HKCU;
constexpr Hive HKLM = Hive::HKLM;

constexpr const char* EXPLORER_ADVANCED = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr const char* CONTENT_DELIVERY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager";
constexpr const char* WINDOWS_SEARCH = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Search";
constexpr const char* SYSTEM_POLICIES = "SOFTWARE\\Policies\\Microsoft\\Windows\\System";
constexpr const char* MEMORY_MANAGEMENT = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

std::vector<GeneralTweak> build_general_tweaks() {
    std::vector<GeneralTweak> tweaks;
    auto add = [&](std::string key, std::string title, std::string description, std::string category,
                   TweakEngine engine, bool high_risk = false) {
        tweaks.push_back({std::move(engine), std::move(key), std::move(title), std::move(description),
                          std::move(category), high_risk});
    };

    // ---- Performance
    add("disable_notifications", "Disable Notifications",
        "Disables Windows notification center and toast notifications for less interruptions.", "Performance",
        make_reg_multi_toggle({
            {HKCU, "SOFTWARE\\Policies\\Microsoft\\Windows\\Explorer", "DisableNotificationCenter", 1u, DELETE_ON_REVERT},
            {HKCU, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PushNotifications", "ToastEnabled", 0u, 1u},
        }));
    add("disable_animations", "Disable Animations", "Turns off all Windows animations for snappier UI responses.",
        "Performance",
        make_reg_multi_toggle({
            {HKCU, "Control Panel\\Desktop\\WindowMetrics", "MinAnimate", "0", "1"},
            {HKCU, EXPLORER_ADVANCED, "TaskbarAnimations", 0u, 1u},
        }));
    add("disable_bluetooth", "Disable Bluetooth",
        "Disables Bluetooth service to save power and reduce background processes. Skip this if you use wireless "
        "headphones, controllers, or other Bluetooth devices.",
        "Performance", make_service_toggle("bthserv"));
    add("disable_game_dvr", "Disable Game DVR",
        "Disables Xbox Game DVR background recording for better gaming performance.", "Performance",
        make_reg_multi_toggle({
            {HKCU, "System\\GameConfigStore", "GameDVR_Enabled", 0u, 1u},
            {HKCU, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameDVR", "AppCaptureEnabled", 0u, 1u},
        }));
    add("disable_edge_background", "Disable Edge Background Tasks",
        "Stops Microsoft Edge from running in the background when closed.", "Performance",
        make_reg_toggle({HKLM, "SOFTWARE\\Policies\\Microsoft\\Edge", "BackgroundModeEnabled", 0u, DELETE_ON_REVERT}));
    add("disable_search_indexing", "Disable Search Indexing",
        "Disables Windows Search indexing service to reduce disk and CPU usage. File search in Explorer will be "
        "slower after disabling.",
        "Performance", make_service_toggle("WSearch"));
    add("disable_sysmain", "Disable Superfetch/SysMain",
        "Disables Superfetch service which preloads apps into RAM. Recommended for SSD users. HDD users may "
        "experience slower app loading.",
        "Performance", make_service_toggle("SysMain"));
    add("disable_background_apps", "Disable Background Apps", "Prevents UWP apps from running in the background.",
        "Performance",
        make_reg_toggle({HKCU, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
                         "GlobalUserDisabled", 1u, 0u}));
    add("disable_startup_delay", "Disable Startup Delay", "Removes the 10-second startup delay for faster boot times.",
        "Performance",
        make_reg_toggle({HKCU, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize",
                         "StartupDelayInMSec", 0u, DELETE_ON_REVERT}));

    // ---- Power
    add("disable_fast_startup", "Disable Fast Startup",
        "Disables hybrid shutdown for cleaner restarts and fewer boot issues. Boot time may increase slightly but "
        "prevents driver conflicts.",
        "Power",
        make_reg_toggle({HKLM, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power", "HiberbootEnabled", 0u,
                         1u}));
    add("custom_powerplan", "Custom Powerplan",
        "Creates and applies an ultimate performance power plan. Best for desktops — laptops may drain faster and "
        "throttle. Don't combine with the Apex Power Plan.",
        "Power", general_tweak_custom_powerplan());
    add("disable_core_parking", "Disable Core Parking",
        "Prevents CPU cores from being parked for maximum performance. Increases power draw and heat. Best for "
        "desktops with good cooling — may cause laptop overheating.",
        "Power", general_tweak_core_parking(), true);

    // ---- Privacy & Telemetry
    add("set_telemetry_basic", "Set Telemetry to Basic",
        "Sets Windows diagnostic data to the Basic level. Reduces data collection to required telemetry only. Safe "
        "for all editions of Windows.",
        "Privacy & Telemetry",
        make_reg_toggle({HKLM, "SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection", "AllowTelemetry", 1u, 3u}));
    add("disable_advertising_id", "Disable Advertising ID",
        "Disables the unique advertising ID used to track you across apps.", "Privacy & Telemetry",
        make_reg_toggle({HKCU, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled", 0u, 1u}));
    add("disable_feedback_requests", "Disable Feedback Requests", "Stops Windows from asking for feedback.",
        "Privacy & Telemetry",
        make_reg_multi_toggle({
            {HKCU, "SOFTWARE\\Microsoft\\Siuf\\Rules", "NumberOfSIUFInPeriod", 0u, DELETE_ON_REVERT},
            {HKCU, "SOFTWARE\\Microsoft\\Siuf\\Rules", "PeriodInNanoSeconds", 0u, DELETE_ON_REVERT},
        }));
    add("disable_activity_history", "Disable Activity History", "Prevents Windows from tracking your activity history.",
        "Privacy & Telemetry",
        make_reg_multi_toggle({
            {HKLM, SYSTEM_POLICIES, "EnableActivityFeed", 0u, 1u},
            {HKLM, SYSTEM_POLICIES, "PublishUserActivities", 0u, 1u},
            {HKLM, SYSTEM_POLICIES, "UploadUserActivities", 0u, 1u},
        }));
    add("disable_location_tracking", "Disable Location Tracking",
        "Disables location services for improved privacy. Weather apps and Find My Device will stop working.",
        "Privacy & Telemetry",
        make_reg_toggle({HKCU,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\location",
                         "Value", "Deny", "Allow"}));
    add("disable_cortana", "Disable Cortana", "Completely disables Cortana assistant.", "Privacy & Telemetry",
        make_reg_toggle({HKCU, WINDOWS_SEARCH, "CortanaConsent", 0u, 1u}));

    // ---- QOL
    add("classic_right_click", "Classic Right-Click Menu",
        "Restores the classic Windows 10 right-click context menu in Windows 11. Requires Explorer restart or reboot "
        "to take effect.",
        "QOL", general_tweak_classic_context_menu());
    add("disable_widgets", "Disable Widgets", "Disables the Widgets feature on the taskbar.", "QOL",
        make_reg_toggle({HKCU, EXPLORER_ADVANCED, "TaskbarDa", 0u, 1u}));
    add("disable_chat_icon", "Disable Chat Icon", "Removes the Teams Chat icon from the taskbar.", "QOL",
        make_reg_toggle({HKCU, EXPLORER_ADVANCED, "TaskbarMn", 0u, 1u}));
    add("disable_start_menu_suggestions", "Disable Start Menu Suggestions",
        "Removes suggested apps and content from the Start Menu.", "QOL",
        make_reg_multi_toggle({
            {HKCU, CONTENT_DELIVERY, "SystemPaneSuggestionsEnabled", 0u, 1u},
            {HKCU, CONTENT_DELIVERY, "SubscribedContent-338388Enabled", 0u, 1u},
        }));
    add("show_file_extensions", "Show File Extensions", "Shows file extensions for all files in Explorer.", "QOL",
        make_reg_toggle({HKCU, EXPLORER_ADVANCED, "HideFileExt", 0u, 1u}));
    add("show_hidden_files", "Show Hidden Files", "Shows hidden files and folders in Explorer.", "QOL",
        make_reg_toggle({HKCU, EXPLORER_ADVANCED, "Hidden", 1u, 2u}));
    add("disable_windows_tips", "Disable Windows Tips", "Stops Windows from showing tips and suggestions.", "QOL",
        make_reg_toggle({HKCU, CONTENT_DELIVERY, "SoftLandingEnabled", 0u, 1u}));
    add("disable_bing_search", "Disable Bing Search",
        "Disables Bing in Windows Search. Keeps Start search local only for faster response.", "QOL",
        make_reg_toggle({HKCU, WINDOWS_SEARCH, "BingSearchEnabled", 0u, 1u}));

    // ---- Memory
    add("disable_prefetch", "Disable Prefetch",
        "Disables Prefetch feature which preloads app data. Reduces disk usage. Best for SSD users. May increase app "
        "launch times on HDDs.",
        "Memory",
        make_reg_toggle({HKLM, std::string(MEMORY_MANAGEMENT) + "\\PrefetchParameters", "EnablePrefetcher", 0u, 3u}));
    add("large_system_cache", "Large System Cache",
        "Optimizes memory for programs rather than file cache. Can cause instability on systems with 8 GB RAM or "
        "less. Skip on low-RAM machines.",
        "Memory", make_reg_toggle({HKLM, MEMORY_MANAGEMENT, "LargeSystemCache", 1u, 0u}), true);

    // ---- Peripherals
    add("disable_mouse_acceleration", "Disable Mouse Acceleration",
        "Disables mouse pointer acceleration for more precise control.", "Peripherals",
        general_tweak_mouse_acceleration());
    add("disable_sticky_keys", "Disable Sticky Keys", "Disables the Sticky Keys shortcut (pressing Shift 5 times).",
        "Peripherals", make_accessibility_toggle("StickyKeys", "58", "506", "Sticky Keys"));
    add("disable_filter_keys", "Disable Filter Keys", "Disables the Filter Keys accessibility shortcut.", "Peripherals",
        make_accessibility_toggle("Keyboard Response", "58", "122", "Filter Keys"));
    add("disable_toggle_keys", "Disable Toggle Keys", "Disables the Toggle Keys accessibility shortcut.", "Peripherals",
        make_accessibility_toggle("ToggleKeys", "34", "58", "Toggle Keys"));

    // ---- Network
    add("disable_network_data_usage", "Disable Network Data Usage", "Stops Windows from tracking network data usage.",
        "Network", make_reg_toggle({HKLM, "SYSTEM\\CurrentControlSet\\Services\\Ndu", "Start", 4u, 2u}));
    return tweaks;
}

}  // namespace

const std::vector<GeneralTweak> GENERAL_TWEAKS = build_general_tweaks();

const GeneralTweak* find_general_tweak(std::string_view key) {
    for (const GeneralTweak& tweak : GENERAL_TWEAKS) {
        if (tweak.key == key) return &tweak;
    }
    return nullptr;
}

}  // namespace quarvel::tweaks
