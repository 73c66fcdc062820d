#include "shell/nav_tables.h"

#include <algorithm>

#include "shell/config.h"
#include "shell/theme.h"

namespace quarvel::shell {

const std::vector<NavSection> NAV_SECTIONS = {
    {"General",
     {{"home", 0xE80F, "🏠", "Home"},
      {"system_restore", 0xE777, "💾", "System Restore"},
      {"pc_scan", 0xE721, "🔍", "PC Scan"},
      {"benchmark", 0xE916, "⏱️", "Benchmark"}}},
    {"Tweaks",
     {{"general_tweaks", 0xE713, "🧩", "General"},
      {"gpu_tweaks", 0xE7F4, "🎨", "Graphics"},
      {"bios_optimization", 0xE950, "🧠", "BIOS"},
      {"networking", 0xE701, "🌐", "Networking"},
      {"debloating", 0xE74D, "🧹", "Debloating"},
      {"startup_apps", 0xE7E8, "🚀", "Startup Apps"}}},
    {"Gaming", {{"game_boost", 0xE945, "🎮", "Game Boost"}, {"game_library", 0xE7FC, "🕹️", "Game Library"}}},
    {"Maintenance", {{"fix_repair", 0xE90F, "🔧", "Fix & Repair"}, {"safe_secure", 0xEA18, "🛡️", "Safe & Secure"}}},
    {"App", {{"settings", 0xE115, "⚙️", "Settings"}, {"about", 0xE946, "ℹ️", "About"}}},
};

const std::vector<FeatureMeta> FEATURE_META = {
    {"home", "Home", "Your system at a glance"},
    {"pc_scan", "PC Scan", "Detect issues fast"},
    {"benchmark", "Benchmark", "Measure before and after tweaking"},
    {"general_tweaks", "General Tweaks", "Essential optimizations for everyday performance"},
    {"fix_repair", "Fix & Repair", "Automated tools to fix problems"},
    {"game_boost", "Game Boost", "Optimize for max performance"},
    {"game_library", "Game Library", "Per-game optimize status"},
    {"startup_apps", "Startup Apps", "Control what launches with Windows"},
    {"debloating", "Debloating",
     "Remove unnecessary Windows apps and bloatware to free up space and improve performance"},
    {"bios_optimization", "BIOS Optimization", "Scan and optimize your BIOS settings for peak performance"},
    {"gpu_tweaks", "Graphics", "Install the recommended driver and apply optimal GPU settings"},
    {"networking", "Networking", "Network diagnostics and optimization tools"},
    {"safe_secure", "Safe & Secure", "Keep your PC healthy"},
    {"system_restore", "System Restore", "Create and manage system restore points for safe tweaking"},
    {"settings", "Settings", "Personalize Quarvel"},
    {"about", "About", "Version & info"},
};

const FeatureMeta* feature_meta(std::string_view key) {
    auto found = std::find_if(FEATURE_META.begin(), FEATURE_META.end(),
                              [&](const FeatureMeta& meta) { return meta.key == key; });
    return found == FEATURE_META.end() ? nullptr : &*found;
}

std::vector<NavItem> nav_rows() {
    std::vector<NavItem> rows;
    for (const auto& section : NAV_SECTIONS) rows.insert(rows.end(), section.items.begin(), section.items.end());
    return rows;
}

std::vector<std::pair<std::string, std::string>> nav_row_colors() {
    auto rows = nav_rows();
    std::vector<std::pair<std::string, std::string>> colours;
    double last = static_cast<double>(std::max<std::size_t>(rows.size(), 2) - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        colours.emplace_back(std::string(rows[i].key), lerp_hex(config::BRAND_STOPS, static_cast<double>(i) / last));
    }
    return colours;
}

std::string plain_emoji(std::string_view emoji) {
    static constexpr std::string_view VARIATION_SELECTOR_16 = "\xEF\xB8\x8F";
    std::string plain;
    for (std::size_t i = 0; i < emoji.size();) {
        if (emoji.substr(i, VARIATION_SELECTOR_16.size()) == VARIATION_SELECTOR_16) {
            i += VARIATION_SELECTOR_16.size();
        } else {
            plain += emoji[i++];
        }
    }
    return plain;
}

std::string start_page(bool remember_settings, const std::optional<std::string>& last_page) {
    if (remember_settings && last_page && feature_meta(*last_page)) return *last_page;
    return "home";
}

}  // namespace quarvel::shell
