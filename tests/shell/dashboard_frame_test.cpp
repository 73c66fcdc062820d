#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "shell/config.h"
#include "shell/confirm_modal.h"
#include "shell/dashboard.h"
#include "shell/nav_row.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "shell/user_card.h"
#include "theme_test_app.h"

namespace quarvel::shell {
namespace {

// A gate a worker thread waits at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

struct Counts {
    int renders = 0;
    int hooks = 0;
    int saves = 0;
    int slices_run = 0;
};

using testing::pump_until;

class DashboardFrame : public ::testing::Test {
protected:
    DashboardFrame() { testing::theme_test_app(); }

    std::unique_ptr<Dashboard> make(nlohmann::ordered_json prefs = {{"remember_settings", true}},
                                    std::optional<UserNames> user = UserNames{"Nova", "nova"}) {
        DashboardSetup setup;
        setup.user = std::move(user);
        setup.parts = parts;
        setup.prefs = std::move(prefs);
        setup.save_prefs = [this](const nlohmann::ordered_json& saved) {
            ++counts.saves;
            last_saved = saved;
            return true;
        };
        setup.avatar_url = avatar_url;
        setup.fetch_avatar = fetch_avatar;
        setup.pool = pool;
        auto dashboard = std::make_unique<Dashboard>(std::move(setup), nullptr);
        dashboard->resize(1280, 860);
        dashboard->show();
        return dashboard;
    }

    static QLabel* add_label(PageHost& dash, const QString& text) {
        PagePanel* page = dash.panel();
        auto* label = new QLabel(text, page->body());
        page->column()->addWidget(label);
        return label;
    }

    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard{pc->system()};
    Counts counts;
    nlohmann::ordered_json last_saved;
    DashboardParts parts;
    std::shared_ptr<WorkPool> pool;  // none: the dashboard's own
    std::string avatar_url;
    std::function<std::optional<QImage>(const std::string&)> fetch_avatar;
};

TEST_F(DashboardFrame, StartPageFollowsTheRememberedPageOnlyWhileRememberingIsOn) {
    EXPECT_EQ(make({{"remember_settings", true}, {"last_page", "networking"}})->active_key(), "networking");
    EXPECT_EQ(make({{"remember_settings", false}, {"last_page", "networking"}})->active_key(), "home");
    EXPECT_EQ(make({{"remember_settings", true}, {"last_page", "gone"}})->active_key(), "home");
}

TEST_F(DashboardFrame, UnregisteredPageShowsItsTitleOverAnEmptyPanel) {
    auto dash = make();
    dash->open_feature("bios_optimization");
    EXPECT_EQ(dash->findChild<QLabel*>("pageTitle")->text(), "BIOS Optimization");
    ASSERT_NE(dash->active_panel(), nullptr);
    EXPECT_EQ(dash->active_panel()->column()->count(), 0);
    EXPECT_TRUE(dash->nav_row("bios_optimization")->active());
    EXPECT_FALSE(dash->nav_row("home")->active());
}

TEST_F(DashboardFrame, ABurstOfPageSwitchesIsSavedOnce) {
    auto dash = make();
    const char* keys[] = {"pc_scan", "benchmark", "networking", "about", "settings"};
    for (int i = 0; i < 15; ++i) dash->open_feature(keys[i % 5]);
    EXPECT_EQ(counts.saves, 0);
    pump_until([&] { return counts.saves > 0; });
    QTest::qWait(700);
    EXPECT_EQ(counts.saves, 1);
    EXPECT_EQ(last_saved["last_page"], "settings");  // the last of the burst
}

TEST_F(DashboardFrame, CachedPageIsShownAgainWithoutRebuildingAndCallsItsHookOnce) {
    parts.pages["general_tweaks"].kept = true;
    parts.pages["general_tweaks"].render = [this](PageHost& dash) {
        ++counts.renders;
        add_label(dash, "cards");
        dash.set_page_hook("general_tweaks", [this] { ++counts.hooks; });
    };
    auto dash = make();
    dash->open_feature("general_tweaks");
    PagePanel* first = dash->active_panel();
    dash->open_feature("home");
    QTest::qWait(120);  // past the old page's teardown
    dash->open_feature("general_tweaks");
    EXPECT_EQ(counts.renders, 1);
    EXPECT_EQ(counts.hooks, 1);
    EXPECT_EQ(dash->active_panel(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(DashboardFrame, SteppedPageOpenedWhileBuildingAheadShowsTheWholePage) {
    parts.pages["networking"].kept = true;
    parts.pages["networking"].build_ahead = std::chrono::milliseconds(1600);
    parts.pages["networking"].steps = [this](PageHost& dash) {
        auto page = std::make_shared<QPointer<PagePanel>>();
        PageSlices slices;
        slices.push_back([this, &dash, page] {
            *page = dash.panel();
            ++counts.slices_run;
        });
        for (int i = 0; i < 40; ++i) {
            slices.push_back([this, page, i] {
                (*page)->column()->addWidget(new QLabel(QString("row %1").arg(i), (*page)->body()));
                ++counts.slices_run;
            });
        }
        return slices;
    };
    auto dash = make();
    pump_until([&] { return counts.slices_run > 1; });  // the build ahead has begun
    ASSERT_GT(counts.slices_run, 1);
    ASSERT_LT(counts.slices_run, 41);
    dash->open_feature("networking");
    EXPECT_EQ(counts.slices_run, 41);
    EXPECT_EQ(dash->active_panel()->column()->count(), 40);
    QTest::qWait(100);
    EXPECT_EQ(counts.slices_run, 41);  // nothing runs twice
    EXPECT_TRUE(dash->settled());
}

TEST_F(DashboardFrame, FailingRendererLeavesTheDashboardUsable) {
    parts.pages["pc_scan"].render = [](PageHost& dash) {
        add_label(dash, "half built");
        throw std::runtime_error("scan table broke");
    };
    parts.pages["general_tweaks"].kept = true;
    parts.pages["general_tweaks"].render = [this](PageHost& dash) {
        ++counts.renders;
        dash.panel();
        throw std::runtime_error("cards broke");
    };
    auto dash = make();
    std::vector<std::pair<QString, QString>> failures;
    QObject::connect(dash.get(), &Dashboard::page_failed,
                     [&](const QString& key, const QString& error) { failures.emplace_back(key, error); });
    dash->open_feature("pc_scan");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], (std::pair<QString, QString>{"pc_scan", "scan table broke"}));
    EXPECT_EQ(dash->active_key(), "pc_scan");
    EXPECT_EQ(dash->active_panel()->findChild<QLabel*>()->text(), "half built");

    dash->open_feature("about");
    EXPECT_EQ(dash->active_key(), "about");
    EXPECT_EQ(dash->findChild<QLabel*>("pageTitle")->text(), "About");
    // A cached page that failed is not kept: it is built again on its next opening.
    dash->open_feature("general_tweaks");
    dash->open_feature("general_tweaks");
    EXPECT_EQ(counts.renders, 2);
}

TEST_F(DashboardFrame, ResultOfAPageThatIsGoneIsDroppedAndOneStillShownArrives) {
    auto gate = std::make_shared<Gate>();
    std::atomic<int> delivered{0};
    QPointer<QLabel> waiting;
    parts.pages["benchmark"].render = [&](PageHost& dash) {
        QLabel* label = add_label(dash, "waiting");
        waiting = label;
        dash.bg(
            [gate] {
                gate->wait();
                return 42;
            },
            [&, label](std::optional<int> value) {
                label->setText(QString::number(value.value_or(-1)));  // would crash on a dead page
                ++delivered;
            });
    };
    auto dash = make();
    dash->open_feature("benchmark");
    dash->open_feature("home");
    ASSERT_TRUE(pump_until([&] { return waiting.isNull(); }));  // the benchmark page is torn down
    gate->open();
    pump_until([&] { return dash->settled(); });
    QTest::qWait(20);
    EXPECT_EQ(delivered, 0);

    auto second = std::make_shared<Gate>();
    gate = second;
    dash->open_feature("benchmark");
    gate->open();
    pump_until([&] { return delivered > 0; });
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(dash->active_panel()->findChild<QLabel*>()->text(), "42");
}

TEST_F(DashboardFrame, FailedBackgroundWorkHandsDoneNoneAndLogsItsText) {
    std::optional<std::optional<int>> got;
    parts.pages["benchmark"].render = [&](PageHost& dash) {
        dash.panel();
        dash.bg([]() -> int { throw std::runtime_error("the disk went away"); },
                [&](std::optional<int> value) { got = value; });
    };
    auto dash = make();
    dash->open_feature("benchmark");
    pump_until([&] { return got.has_value(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
    const auto log = dash->activity_log().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "Benchmark: the disk went away");
    EXPECT_FALSE(log[0].ok);
}

TEST_F(DashboardFrame, PageEntriesBringTheirOwnStartJobsAndCacheReadings) {
    std::vector<std::string> ran;  // each job with the page shown when it ran
    parts.pages["pc_scan"].startup = {
        {std::chrono::milliseconds(0), [&](PageHost& dash) { ran.push_back("at once on '" + dash.active_key() + "'"); }},
        {std::chrono::milliseconds(30), [&](PageHost& dash) { ran.push_back("later on '" + dash.active_key() + "'"); }},
    };
    parts.pages["home"].prefetch = {
        {"cpu_name", [] { return std::any(std::string("Ryzen 7 7800X3D")); }},
        {"sysinfo", []() -> std::any { throw std::runtime_error("WMI is not answering"); }},
        {"nothing", [] { return std::any(); }},
    };
    parts.startup = {{std::chrono::milliseconds(10), [&](PageHost&) { ran.push_back("frame job"); }}};
    auto dash = make();
    pump_until([&] { return ran.size() == 3 && dash->settled(); });
    EXPECT_EQ(ran, (std::vector<std::string>{"at once on ''", "frame job", "later on 'home'"}));
    ASSERT_TRUE(dash->cache().count("cpu_name"));
    EXPECT_EQ(std::any_cast<std::string>(dash->cache()["cpu_name"]), "Ryzen 7 7800X3D");
    EXPECT_FALSE(dash->cache().count("sysinfo"));
    EXPECT_FALSE(dash->cache().count("nothing"));
    const auto log = dash->activity_log().entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "Could not read sysinfo: WMI is not answering");
}

TEST_F(DashboardFrame, ClosingWhileWorkRunsStopsWhatListensLeavesAStuckToolAndDropsTheResults) {
    pool = std::make_shared<WorkPool>(DEFAULT_WORK_THREADS);
    auto tool = std::make_shared<Gate>();  // a console tool that answers only when told
    auto started = std::make_shared<std::atomic<int>>(0);
    auto delivered = std::make_shared<std::atomic<int>>(0);
    parts.pages["benchmark"].render = [=](PageHost& dash) {
        dash.panel();
        dash.bg_dashboard(
            [started] {
                ++*started;
                while (!WorkPool::stop_requested()) std::this_thread::yield();
            },
            [delivered](bool) { ++*delivered; });
        dash.bg([started, tool] {
                    ++*started;
                    tool->wait();
                },
                [delivered](bool) { ++*delivered; });
    };
    auto dash = make();
    dash->open_feature("benchmark");
    pump_until([&] { return started->load() == 2; });
    ASSERT_EQ(started->load(), 2);
    dash.reset();
    EXPECT_FALSE(pool->shut_down(std::chrono::milliseconds(50)));
    EXPECT_EQ(pool->pending(), 1u);  // only the tool is still out
    tool->open();
    EXPECT_TRUE(pool->shut_down(std::chrono::milliseconds(5000)));
    QTest::qWait(20);
    EXPECT_EQ(delivered->load(), 0);
}

TEST_F(DashboardFrame, APageSetsTheHeadingAndClosesTheAppWindow) {
    parts.pages["settings"].render = [](PageHost& dash) {
        dash.panel();
        dash.set_heading("Settings", "Saved");
        dash.close_app(std::chrono::milliseconds(10));
    };
    auto dash = make();
    dash->open_feature("settings");
    EXPECT_EQ(dash->findChild<QLabel*>("pageSubtitle")->text(), "Saved");
    pump_until([&] { return !dash->isVisible(); });
    EXPECT_FALSE(dash->isVisible());
}

TEST_F(DashboardFrame, BadgesShowCountsInTheirColoursAndHideWhenEmpty) {
    auto dash = make();
    NavBadge* badge = dash->nav_row("general_tweaks")->badge();
    auto show_count = [&](int done, int total) {
        BadgeLook look = count_badge(done, total);
        dash->set_nav_badge("general_tweaks", look.text, look.complete);
    };
    show_count(0, 0);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), "0/0");
    EXPECT_EQ(badge->fill(), QColor("#451583"));
    show_count(12, 12);
    EXPECT_EQ(badge->text(), "12/12");
    EXPECT_EQ(badge->fill(), qcolor(config::COLOR_ACCENT_VIOLET));
    dash->set_nav_badge("general_tweaks", "");
    EXPECT_FALSE(badge->isVisible());
    dash->set_nav_badge("no_such_page", "3");  // ignored
}

TEST_F(DashboardFrame, BadgeCountRunsInTheBackgroundAfterStart) {
    parts.pages["general_tweaks"].badge = [] { return std::optional<NavBadgeText>({"5/33", false}); };
    auto dash = make();
    NavBadge* badge = dash->nav_row("general_tweaks")->badge();
    pump_until([&] { return badge->isVisible(); });
    EXPECT_EQ(badge->text(), "5/33");
}

TEST_F(DashboardFrame, BadgeCountLandsEvenWhenThePageChangedWhileItRan) {
    auto gate = std::make_shared<Gate>();
    auto counting = std::make_shared<std::atomic<bool>>(false);
    parts.pages["general_tweaks"].badge = [gate, counting] {
        *counting = true;
        gate->wait();
        return std::optional<NavBadgeText>({"7/33", false});
    };
    auto dash = make();
    pump_until([&] { return counting->load(); });
    ASSERT_TRUE(counting->load());
    dash->open_feature("about");
    QTest::qWait(120);  // the page shown when the count began is torn down
    gate->open();
    NavBadge* badge = dash->nav_row("general_tweaks")->badge();
    pump_until([&] { return badge->isVisible(); });
    EXPECT_EQ(badge->text(), "7/33");
}

TEST_F(DashboardFrame, WheelScrollsThePageInWholeNotchesButNotFromTheSidebar) {
    parts.pages["about"].render = [](PageHost& dash) {
        PagePanel* page = dash.panel();
        for (int i = 0; i < 80; ++i) page->column()->addWidget(new QLabel(QString("line %1").arg(i), page->body()));
    };
    auto dash = make({{"remember_settings", true}, {"last_page", "about"}});
    QScrollBar* bar = dash->active_panel()->scroll_area()->verticalScrollBar();
    ASSERT_TRUE(pump_until([&] { return bar->maximum() > 0; }));  // once the page is laid out
    auto turn = [&](QWidget* over, int delta) {
        QWheelEvent wheel(QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &wheel);
    };
    QWidget* inside = dash->active_panel()->findChild<QLabel*>();
    turn(inside, -240);  // two notches down
    int two_notches = bar->value();
    EXPECT_GT(two_notches, 0);
    turn(inside, -60);
    EXPECT_EQ(bar->value(), two_notches);  // half a notch waits
    turn(inside, -60);
    EXPECT_EQ(bar->value(), two_notches + two_notches / 2);
    turn(dash->nav_row("home"), -240);
    EXPECT_EQ(bar->value(), two_notches + two_notches / 2);
}

TEST_F(DashboardFrame, UserCardShowsTheInitialUntilTheAvatarArrives) {
    auto nameless = make({{"remember_settings", true}}, UserNames{"", ""});
    EXPECT_EQ(nameless->findChild<AvatarSlot*>()->initial(), "?");

    avatar_url = "https://images.example/avatar.png";
    fetch_avatar = [](const std::string&) -> std::optional<QImage> { return std::nullopt; };
    auto failing = make();
    AvatarSlot* slot = failing->findChild<AvatarSlot*>();
    pump_until([&] { return failing->settled(); });
    EXPECT_FALSE(slot->has_picture());
    EXPECT_EQ(slot->initial(), "N");

    fetch_avatar = [](const std::string&) -> std::optional<QImage> {
        QImage picture(30, 30, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        return picture;
    };
    auto fetched = make();
    pump_until([&] { return fetched->findChild<AvatarSlot*>()->has_picture(); });
    EXPECT_TRUE(fetched->findChild<AvatarSlot*>()->has_picture());
}

class ConfirmDialog : public DashboardFrame {
protected:
    QDialog* ask(const QString& message) {
        dash = make();
        return confirm_modal(dash.get(), "Reset network", message, [this] { ++confirmed; }, [this] { ++cancelled; });
    }
    std::unique_ptr<Dashboard> dash;
    int confirmed = 0;
    int cancelled = 0;
};

TEST_F(ConfirmDialog, OnlyConfirmRunsTheActionAndClosingCountsAsCancel) {
    ask("Sure?")->findChild<QPushButton*>("confirmCancel")->click();
    QDialog* closed = ask("Sure?");
    closed->close();
    ask("Sure?")->findChild<QPushButton*>("confirmConfirm")->click();
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 2);
}

TEST_F(ConfirmDialog, LongMessageGrowsTheDialogAndKeepsItsButtonsInView) {
    QDialog* short_one = ask("Sure?");
    EXPECT_EQ(short_one->size(), QSize(CONFIRM_WIDTH, CONFIRM_MIN_HEIGHT));
    short_one->reject();
    QString essay;
    for (int i = 0; i < 40; ++i) essay += "This resets every adapter and drops the connection for a moment. ";
    QDialog* long_one = ask(essay);
    EXPECT_TRUE(pump_until([&] { return long_one->height() > CONFIRM_MIN_HEIGHT; }));
    auto* confirm = long_one->findChild<QPushButton*>("confirmConfirm");
    QRect in_dialog(confirm->mapTo(long_one, QPoint(0, 0)), confirm->size());
    EXPECT_TRUE(long_one->rect().contains(in_dialog)) << in_dialog.y() << " " << long_one->height();
    long_one->reject();
}

TEST_F(ConfirmDialog, CentresOnTheScreenWhileTheMainWindowHasNoSize) {
    QWidget hidden;
    QWidget probe;
    center_modal(&probe, 380, 230, &hidden);
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(probe.geometry(), QRect(screen.width() / 2 - 190, screen.height() / 2 - 115, 380, 230));
}

}  // namespace
}  // namespace quarvel::shell
