#include "pages/debloat_model.h"

#include <gtest/gtest.h>

namespace quarvel::pages {
namespace {

using apps::AppKind;

InstalledApp store(const std::string& name, bool bloat = false) {
    return {.id = "appx:" + name, .name = name, .publisher = "Microsoft Store", .kind = AppKind::Windows, .bloat = bloat};
}

InstalledApp desktop(const std::string& name, const std::string& publisher, std::optional<double> size,
                     bool bloat = false, bool per_user = false) {
    return {.id = "reg:HKLM:" + name,
            .name = name,
            .publisher = publisher,
            .kind = AppKind::Desktop,
            .size_gb = size,
            .uninstall_ref = name + " /uninstall",
            .bloat = bloat,
            .per_user = per_user};
}

// In the scan's order: by lower-cased name.
std::vector<InstalledApp> scan() {
    return {desktop("7-Zip", "Igor Pavlov", 0.01),
            store("Microsoft.BingWeather", true),
            desktop("McAfee WebAdvisor", "McAfee, LLC", 0.05, true),
            desktop("Office", "Microsoft Corporation", 2.5),
            desktop("Steam", "Valve", 0.35),
            store("Microsoft.WindowsCalculator"),
            desktop("WildTangent Games", "WildTangent", std::nullopt, true, true),
            store("zune")};
}

std::vector<std::string> visible_names(const DebloatModel& model) {
    std::vector<std::string> names;
    for (std::size_t i : model.visible()) names.push_back(model.apps()[i].name);
    return names;
}

TEST(DebloatPreferences, UnknownWordsReadAsTheDefaults) {
    EXPECT_EQ(filter_from_key("desktop"), DebloatFilter::Desktop);
    EXPECT_EQ(filter_from_key("windows"), DebloatFilter::Windows);
    EXPECT_EQ(sort_from_key("size"), DebloatSort::Size);
    for (const char* unknown : {"", "Desktop", "everything", "size "}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(filter_from_key(unknown), DebloatFilter::All);
        EXPECT_EQ(sort_from_key(unknown), DebloatSort::Name);
    }
}

TEST(DebloatModel, BeforeAnyScanEverythingCountsZero) {
    DebloatModel model;
    EXPECT_EQ(model.stats(), (DebloatStats{0, 0, 0}));
    EXPECT_EQ(model.found_line(), "Found 0 apps  \xC2\xB7  0 selected");
    EXPECT_FALSE(model.scanned());
    model.scanning = true;
    EXPECT_EQ(model.found_line(), "");
}

TEST(DebloatModel, FilterSearchAndSortChooseTheVisibleList) {
    struct Case {
        const char* what;
        DebloatFilter filter;
        const char* search;
        DebloatSort sort;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"windows apps", DebloatFilter::Windows, "", DebloatSort::Name,
         {"Microsoft.BingWeather", "Microsoft.WindowsCalculator", "zune"}},
        {"a publisher matches", DebloatFilter::Desktop, "  MICRO ", DebloatSort::Name, {"Office"}},
        {"name or publisher", DebloatFilter::All, "micro", DebloatSort::Name,
         {"Microsoft.BingWeather", "Microsoft.WindowsCalculator", "Office", "zune"}},
        {"largest first, unknown as 0, ties in scan order", DebloatFilter::All, "", DebloatSort::Size,
         {"Office", "Steam", "McAfee WebAdvisor", "7-Zip", "Microsoft.BingWeather", "Microsoft.WindowsCalculator",
          "WildTangent Games", "zune"}},
        {"no match", DebloatFilter::All, "nothing like it", DebloatSort::Name, {}},
    };
    // "Microsoft Store" is every Store package's publisher: "micro" finds them all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebloatModel model;
        model.set_apps(scan());
        model.filter = c.filter;
        model.search = c.search;
        model.sort = c.sort;
        EXPECT_EQ(visible_names(model), c.names);
    }
}

TEST(DebloatModel, NameOrderIgnoresLetterCase) {
    DebloatModel model;
    model.set_apps({store("beta"), store("Alpha"), store("alpha"), store("Gamma")});
    EXPECT_EQ(visible_names(model), (std::vector<std::string>{"Alpha", "alpha", "beta", "Gamma"}));
}

TEST(DebloatModel, SelectAllTicksOnlyTheVisibleAppsAndTheRestKeepTheirState) {
    DebloatModel model;
    model.set_apps(scan());
    model.set_selected("reg:HKLM:Steam", true);
    model.filter = DebloatFilter::Windows;
    model.select_visible(true);
    EXPECT_EQ(model.found_line(), "Found 3 apps  \xC2\xB7  4 selected");

    model.filter = DebloatFilter::All;
    std::vector<std::string> ticked;
    for (const auto& app : model.selected_apps()) ticked.push_back(app.name);
    EXPECT_EQ(ticked, (std::vector<std::string>{"Microsoft.BingWeather", "Steam", "Microsoft.WindowsCalculator", "zune"}));

    model.filter = DebloatFilter::Windows;
    model.select_visible(false);
    EXPECT_EQ(model.stats(), (DebloatStats{8, 3, 1}));
    // A new scan starts with nothing ticked.
    model.set_apps(scan());
    EXPECT_EQ(model.stats().selected, 0u);
}

TEST(DebloatModel, SuccessfulRemovalsLeaveTheListAndTheSelectionAndFailuresStaySelected) {
    DebloatModel model;
    model.set_apps(scan());
    const auto apps = model.apps();
    for (const auto& app : apps) model.set_selected(app.id, app.bloat);
    model.forget_removed({{apps[1], {true, "Removed"}}, {apps[2], {false, "exited with 1603"}}, {apps[6], {true, "Done"}}});
    EXPECT_EQ(model.stats(), (DebloatStats{6, 1, 1}));
    EXPECT_TRUE(model.selected(apps[2].id));

    model.forget_removed({{apps[2], {true, "Uninstalled"}}});
    EXPECT_TRUE(model.safe_apps().empty());
}

TEST(DebloatModel, RemoveAllSafeAppsLeavesPerUserEntriesToTheirOwnQuestion) {
    DebloatModel model;
    model.set_apps(scan());
    std::vector<std::string> safe;
    for (const auto& app : model.safe_apps()) safe.push_back(app.name);
    EXPECT_EQ(safe, (std::vector<std::string>{"Microsoft.BingWeather", "McAfee WebAdvisor", "WildTangent Games"}));
    std::vector<std::string> bulk;
    for (const auto& app : model.bulk_safe_apps()) bulk.push_back(app.name);
    EXPECT_EQ(bulk, (std::vector<std::string>{"Microsoft.BingWeather", "McAfee WebAdvisor"}));
}

TEST(DebloatTexts, DetailLinesNameTheKindPublisherAndKnownSize) {
    EXPECT_EQ(app_detail_line(desktop("Steam", "Valve", 0.35)), "Desktop App  \xC2\xB7  Valve  \xC2\xB7  ~0.35 GB");
    EXPECT_EQ(app_detail_line(desktop("Tool", "", 2.0)), "Desktop App  \xC2\xB7  ~2.0 GB");
    EXPECT_EQ(app_detail_line(desktop("Tiny", "Me", 0.0)), "Desktop App  \xC2\xB7  Me");
    EXPECT_EQ(app_detail_line(store("Microsoft.BingWeather")), "Windows App  \xC2\xB7  Microsoft Store");
    EXPECT_EQ(removal_progress_text({2, 5, "Steam"}), "Removing 2 of 5: Steam...");
}

TEST(DebloatTexts, ConfirmationsNameFiveAppsAndCountTheRest) {
    std::vector<InstalledApp> seven;
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) seven.push_back(desktop(name, "", std::nullopt));
    EXPECT_EQ(confirm_remove_selected(seven, true),
              (DebloatConfirmation{"Remove 7 app(s)", "This uninstalls: A, B, C, D, E and 2 more. This can't be undone "
                                                      "from Quarvel."}));
    EXPECT_EQ(confirm_remove_selected({seven[0]}, true).message, "This uninstalls: A. This can't be undone from Quarvel.");
    EXPECT_EQ(confirm_remove_all_safe({seven[0], seven[1]}),
              (DebloatConfirmation{"Remove all safe apps", "This uninstalls 2 app(s) flagged as safe-to-remove bloatware."}));
    EXPECT_EQ(confirm_remove_one(desktop("Steam", "Valve", 0.35), true),
              (DebloatConfirmation{"Remove Steam", "This uninstalls \"Steam\" from this PC. It can usually be "
                                                   "reinstalled later if you change your mind."}));
}

TEST(DebloatTexts, APerUserUninstallerIsNamedAsRunningWithAdministratorRights) {
    const InstalledApp per_user = desktop("Discord", "Discord Inc.", 0.09, false, true);
    const std::string one = confirm_remove_one(per_user, true).message;
    EXPECT_NE(one.find("per-user entry"), std::string::npos);
    EXPECT_NE(one.find("administrator rights"), std::string::npos);
    EXPECT_EQ(confirm_remove_one(per_user, false).message.find("administrator"), std::string::npos);

    const std::string batch = confirm_remove_selected({desktop("Steam", "Valve", 0.35), per_user}, true).message;
    EXPECT_NE(batch.find("The uninstallers of Discord come from per-user entries"), std::string::npos);
}

}  // namespace
}  // namespace quarvel::pages
