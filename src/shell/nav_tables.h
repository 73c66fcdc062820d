#pragma once

// The dashboard's navigation and page tables. The page key is the one identifier
// of a page everywhere: navigation, the last_page preference, the page cache and
// hooks, and the page table through which page units register themselves.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::shell {

struct NavItem {
    std::string_view key;
    char32_t glyph;           // code point of the Windows icon fonts
    std::string_view emoji;   // fallback when no icon font is installed
    std::string_view label;
};

struct NavSection {
    std::string_view name;
    std::vector<NavItem> items;
};

struct FeatureMeta {
    std::string_view key;
    std::string_view title;
    std::string_view subtitle;
};

extern const std::vector<NavSection> NAV_SECTIONS;
extern const std::vector<FeatureMeta> FEATURE_META;

const FeatureMeta* feature_meta(std::string_view key);

// Every navigation row in table order, across all sections.
std::vector<NavItem> nav_rows();

// The gradient colour of each navigation row: the brand gradient from the first
// row (cyan) to the last (violet), keyed by page key in table order.
std::vector<std::pair<std::string, std::string>> nav_row_colors();

// The emoji without its U+FE0F variation selectors (fonts without colour emoji
// draw them as boxes).
std::string plain_emoji(std::string_view emoji);

// The page the dashboard opens first: the remembered one when remembering is on
// and it names a page, else home.
std::string start_page(bool remember_settings, const std::optional<std::string>& last_page);

}  // namespace quarvel::shell
