#include "pages/debloat_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "pages/debloat_list.h"
#include "pages/startup_apps_page.h"
#include "shell/gradient_widgets.h"
#include "shell/theme.h"
#include "store/preferences.h"
#include "ui_test_support.h"

namespace quarvel::pages {
namespace {

using platform::sim::CommandAnswer;
using platform::sim::SimPc;
using testing::pump_until;
using testing::Session;

void add_both_pages(shell::DashboardParts& parts) {
    add_debloating_page(parts);
    add_startup_apps_page(parts);
}

struct DebloatSession : Session {
    explicit DebloatSession(const std::shared_ptr<SimPc>& pc,
                            nlohmann::ordered_json prefs = {{"remember_settings", false}})
        : Session(pc, add_both_pages, DEBLOATING_PAGE, std::move(prefs)) {}

    DebloatPage& page() const { return dash->state<DebloatPage>(DEBLOATING_PAGE); }
    // In the page shown now: a page left behind may linger until its deletion.
    template <class Widget = QPushButton>
    Widget* find(const QString& name) const {
        return dash->active_panel()->findChild<Widget*>(name);
    }
    AppListView* list() const { return find<AppListView>("debloat_list"); }
    QString text_of(const char* name) const { return find<QLabel>(name)->text(); }
    bool shows(const QString& text) const {
        const auto labels = dash->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(),
                           [&](const QLabel* label) { return label->isVisibleTo(dash.get()) && label->text() == text; });
    }

    std::vector<std::string> rows() const {
        std::vector<std::string> names;
        for (int row = 0; row < list()->rows()->rowCount(); ++row) names.push_back(list()->rows()->app(row)->name);
        return names;
    }
    int row_of(const std::string& name) const {
        const auto names = rows();
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }
    bool listed(const std::string& name) const { return row_of(name) >= 0; }

    void scan() {
        QTest::mouseClick(find<shell::GradientButton>("scan_apps"), Qt::LeftButton);
        ASSERT_TRUE(pump_until([&] { return !page().model().scanning; }));
    }
    // Clicks a part of the named row the way the pointer would.
    void click_row(const std::string& name, QRect AppRowParts::*part) {
        const int row = row_of(name);
        ASSERT_GE(row, 0) << name;
        const QRect item = list()->visualRect(list()->rows()->index(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, (app_row_parts(item).*part).center());
    }
    AppRowState state_of(const std::string& name) const { return list()->rows()->state(row_of(name)); }
    void remove_and_confirm(const std::string& name) {
        click_row(name, &AppRowParts::remove);
        ASSERT_NE(confirmation(), nullptr);
        answer(true);
    }
    bool idle() const { return !page().removals().progress() && dash->settled(); }
};

std::size_t runs_of(SimPc& pc, const std::string& line) {
    const auto log = pc.command_log();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), platform::Args{"cmd", "/d", "/s", "/c", line}));
}

class DebloatPageTest : public ::testing::Test {
protected:
    std::shared_ptr<SimPc> pc = SimPc::create();
};

TEST_F(DebloatPageTest, BeforeAnyScanTheCountsAreZeroAndBothSectionsAskForAScan) {
    DebloatSession session(pc);
    for (const char* stat : {"stat:installed", "stat:safe", "stat:selected"}) EXPECT_EQ(session.text_of(stat), "0");
    EXPECT_TRUE(session.shows("Click 'Scan Apps' to discover installed applications"));
    EXPECT_EQ(session.text_of("debloat_found"), "Found 0 apps  \u00B7  0 selected");
    EXPECT_EQ(session.text_of("safe_note"), "Scan for apps first to see recommendations.");
    EXPECT_FALSE(session.find("remove_all_safe")->isEnabled());
    EXPECT_FALSE(session.find<QCheckBox>("select_all")->isChecked());
    EXPECT_TRUE(session.rows().empty());
}

TEST_F(DebloatPageTest, OpensWithTheRememberedFilterAndSortOrTheDefaultsForWordsItCannotUse) {
    struct Case {
        const char* what;
        nlohmann::ordered_json prefs;
        const char* filter;
        const char* sort;
    };
    const std::vector<Case> cases{
        {"remembered", {{"debloat_filter", "desktop"}, {"debloat_sort", "size"}}, "filter:desktop", "Sort: Size"},
        {"of another type", {{"debloat_filter", 2}, {"debloat_sort", {"size"}}}, "filter:all", "Sort: Name"},
        {"unknown words", {{"debloat_filter", "everything"}, {"debloat_sort", "Size"}}, "filter:all", "Sort: Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::ordered_json prefs = c.prefs;
        prefs["remember_settings"] = false;
        DebloatSession session(pc, prefs);
        for (const char* filter : {"filter:all", "filter:windows", "filter:desktop"}) {
            const bool active = session.find(filter)->styleSheet().contains(shell::qstring(config::COLOR_ACCENT));
            EXPECT_EQ(active, std::string(filter) == c.filter) << filter;
        }
        EXPECT_EQ(session.find<QComboBox>("debloat_sort")->currentText(), c.sort);
    }
}

TEST_F(DebloatPageTest, AScanFillsTheCountsTheListAndTheSafeSection) {
    DebloatSession session(pc);
    QTest::mouseClick(session.find<shell::GradientButton>("scan_apps"), Qt::LeftButton);
    EXPECT_FALSE(session.find<shell::GradientButton>("scan_apps")->isEnabled());
    EXPECT_EQ(session.find<shell::GradientButton>("scan_apps")->text(), "Scanning...");
    EXPECT_TRUE(session.shows("Scanning installed apps..."));
    EXPECT_EQ(session.text_of("debloat_found"), "");
    ASSERT_TRUE(pump_until([&] { return session.find<shell::GradientButton>("scan_apps")->isEnabled(); }));

    const DebloatStats stats = session.page().model().stats();
    EXPECT_GT(stats.installed, stats.safe);
    EXPECT_GT(stats.safe, 0u);
    EXPECT_EQ(session.text_of("stat:installed"), QString::number(stats.installed));
    EXPECT_EQ(session.text_of("stat:safe"), QString::number(stats.safe));
    EXPECT_EQ(session.rows().size(), stats.installed);
    // A row of the safe section: rows added to a page on view show on the loop's next turn.
    EXPECT_TRUE(pump_until([&] { return session.shows("Microsoft.BingWeather"); }));
    EXPECT_TRUE(session.find("remove_all_safe")->isEnabled());
}

TEST_F(DebloatPageTest, FilterSortSearchAndSelectAllWorkOnTheShownRowsAndAreRemembered) {
    DebloatSession session(pc);
    session.scan();
    session.find("filter:windows")->click();
    EXPECT_FALSE(session.listed("Steam"));
    EXPECT_TRUE(session.listed("Microsoft.BingWeather"));
    const std::size_t store_apps = session.rows().size();
    session.find<QCheckBox>("select_all")->click();
    EXPECT_EQ(session.text_of("stat:selected"), QString::number(store_apps));

    session.find("filter:all")->click();
    EXPECT_FALSE(session.state_of("Steam").selected);
    EXPECT_TRUE(session.state_of("Microsoft.BingWeather").selected);
    session.click_row("Steam", &AppRowParts::check);
    EXPECT_TRUE(session.state_of("Steam").selected);
    EXPECT_EQ(session.text_of("stat:selected"), QString::number(store_apps + 1));

    auto* sort = session.find<QComboBox>("debloat_sort");
    sort->setCurrentIndex(1);
    emit sort->activated(1);
    EXPECT_EQ(session.rows().front(), "NVIDIA Graphics Driver 551.86");  // the largest

    QTest::keyClicks(session.find<QLineEdit>("debloat_search"), "valve");
    EXPECT_EQ(session.rows(), std::vector<std::string>{"Steam"});
    EXPECT_EQ(session.text_of("debloat_found"),
              "Found 1 apps  \u00B7  " + QString::number(store_apps + 1) + " selected");
    QTest::keyClicks(session.find<QLineEdit>("debloat_search"), "x");
    EXPECT_TRUE(session.shows("No apps match your search."));

    session.dash->flush_prefs();
    EXPECT_EQ(session.dash->prefs().get(store::DEBLOAT_FILTER), "all");
    EXPECT_EQ(session.dash->prefs().get(store::DEBLOAT_SORT), "size");
}

TEST_F(DebloatPageTest, RemovingOneAppAsksFirstAndTakesItOutOrShowsWhyNot) {
    DebloatSession session(pc);
    session.scan();
    session.click_row("7-Zip 23.01 (x64)", &AppRowParts::remove);
    ASSERT_NE(session.confirmation(), nullptr);
    session.answer(false);
    EXPECT_TRUE(session.listed("7-Zip 23.01 (x64)"));
    EXPECT_TRUE(session.dash->activity_log().entries().empty());

    session.remove_and_confirm("7-Zip 23.01 (x64)");
    ASSERT_TRUE(pump_until([&] { return !session.listed("7-Zip 23.01 (x64)"); }));

    session.remove_and_confirm("Epic Games Launcher");
    ASSERT_TRUE(pump_until([&] { return session.idle(); }));
    EXPECT_TRUE(session.listed("Epic Games Launcher"));
    EXPECT_EQ(session.state_of("Epic Games Launcher").status.text,
              "Uninstaller for \"Epic Games Launcher\" exited with an error.");
    EXPECT_EQ(session.state_of("Epic Games Launcher").status.color, config::COLOR_DANGER);

    const auto log = session.dash->activity_log().entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].message, "Uninstall '7-Zip 23.01 (x64)': Uninstalled \"7-Zip 23.01 (x64)\".");
    EXPECT_TRUE(log[0].ok);
    EXPECT_FALSE(log[1].ok);
}

TEST_F(DebloatPageTest, ABatchTakesOutWhatWasRemovedAndKeepsAFailureSelected) {
    DebloatSession session(pc);
    session.scan();
    for (const char* name : {"7-Zip 23.01 (x64)", "Microsoft.549981C3F5F10", "Steam"}) {
        session.click_row(name, &AppRowParts::check);
    }
    session.find("remove_selected")->click();
    ASSERT_NE(session.confirmation(), nullptr);
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return session.idle() && !session.listed("Steam"); }));
    EXPECT_FALSE(session.listed("7-Zip 23.01 (x64)"));
    EXPECT_TRUE(session.listed("Microsoft.549981C3F5F10"));
    EXPECT_TRUE(session.state_of("Microsoft.549981C3F5F10").selected);
    EXPECT_EQ(session.text_of("stat:selected"), "1");
    EXPECT_EQ(session.dash->activity_log().entries().size(), 3u);
}

TEST_F(DebloatPageTest, ASecondClickNeverStartsAnUninstallerThatIsQueuedOrRunning) {
    const std::string line = R"("C:\Program Files\7-Zip\Uninstall.exe")";
    // Long enough that the clicks below land while it runs, even on a busy machine.
    pc->answer({"cmd", "/d", "/s", "/c", line}, CommandAnswer{.delay = std::chrono::milliseconds(1500)});
    DebloatSession session(pc);
    session.scan();
    session.remove_and_confirm("7-Zip 23.01 (x64)");
    // The queue reports its progress from its own thread; the page shows it on its next turn.
    ASSERT_TRUE(pump_until([&] { return session.shows("Removing 1 of 1: 7-Zip 23.01 (x64)..."); }));
    EXPECT_TRUE(session.state_of("7-Zip 23.01 (x64)").busy);
    EXPECT_EQ(session.state_of("7-Zip 23.01 (x64)").status.text, "Removing...");

    session.click_row("7-Zip 23.01 (x64)", &AppRowParts::remove);
    EXPECT_EQ(session.confirmation(), nullptr);
    session.click_row("7-Zip 23.01 (x64)", &AppRowParts::check);
    session.find("remove_selected")->click();
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return session.idle(); }));
    EXPECT_EQ(runs_of(*pc, line), 1u);
    EXPECT_FALSE(session.shows("Removing 1 of 1: 7-Zip 23.01 (x64)..."));
}

TEST_F(DebloatPageTest, APerUserUninstallerSaysItRunsWithAdministratorRights) {
    DebloatSession session(pc);
    session.scan();
    session.click_row("Discord", &AppRowParts::remove);
    ASSERT_NE(session.confirmation(), nullptr);
    const auto labels = session.confirmation()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().contains("per-user entry") && label->text().contains("administrator rights");
    }));
    session.answer(false);
}

TEST(DebloatPageOneBloatApp, RemovingTheLastSafeAppSaysAllAreRemoved) {
    auto pc = SimPc::create({.default_machine = false});
    {
        std::lock_guard guard(pc->lock());
        pc->state()["apps"]["appx"] = nlohmann::ordered_json::array(
            {{{"Name", "Microsoft.BingWeather"}, {"PackageFullName", "Microsoft.BingWeather_4.53.51361.0_x64__8wekyb3d8bbwe"}}});
        pc->changed();
    }
    DebloatSession session(pc);
    session.scan();
    session.find("remove_all_safe")->click();
    ASSERT_NE(session.confirmation(), nullptr);
    session.answer(true);
    ASSERT_TRUE(pump_until([&] { return session.page().model().safe_apps().empty() && session.idle(); }));
    EXPECT_EQ(session.text_of("safe_note"), "All safe-to-remove apps have already been removed!");
    EXPECT_FALSE(session.find("remove_all_safe")->isEnabled());
    EXPECT_EQ(session.text_of("stat:installed"), "0");
}

TEST_F(DebloatPageTest, LeavingThePageDropsARunningScanButNotARunningRemoval) {
    DebloatSession session(pc);
    QTest::mouseClick(session.find<shell::GradientButton>("scan_apps"), Qt::LeftButton);
    session.dash->open_feature(STARTUP_APPS_PAGE);
    ASSERT_TRUE(pump_until([&] { return !session.page().model().scanning && session.dash->settled(); }));
    session.dash->open_feature(DEBLOATING_PAGE);
    EXPECT_FALSE(session.page().model().scanned());
    EXPECT_TRUE(session.shows("Click 'Scan Apps' to discover installed applications"));

    session.scan();
    session.remove_and_confirm("Steam");
    session.dash->open_feature(STARTUP_APPS_PAGE);
    ASSERT_TRUE(pump_until([&] { return session.idle(); }));
    session.dash->open_feature(DEBLOATING_PAGE);
    EXPECT_FALSE(session.listed("Steam"));
    EXPECT_EQ(session.text_of("stat:installed"), QString::number(session.page().model().apps().size()));
}

TEST_F(DebloatPageTest, TheStartupAppsButtonOpensThatPage) {
    DebloatSession session(pc);
    session.find("open_startup_apps")->click();
    EXPECT_EQ(session.dash->active_key(), STARTUP_APPS_PAGE);
}

}  // namespace
}  // namespace quarvel::pages
