#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"
#include "shell/config.h"
#include "shell/confirm_modal.h"
#include "shell/quarvel_app.h"
#include "shell/start_screens.h"
#include "shell/theme.h"
#include "shell/user_card.h"
#include "theme_test_app.h"
#include "../label_colour.h"

namespace quarvel::shell {
namespace {

TEST(Splash, StatusTextFollowsTheProgressAndTheBarEases) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "Initializing Quarvel..."}, {0.21, "Initializing Quarvel..."},
        {0.22, "Loading core modules..."}, {0.5, "Checking system compatibility..."},
        {0.96, "Preparing dashboard..."},  {0.97, "Ready."},
        {1.0, "Ready."},
    };
    for (const auto& [progress, text] : cases) EXPECT_STREQ(boot_step_text(progress), text) << progress;
    EXPECT_DOUBLE_EQ(splash_bar_value(0.0), 0.0);
    EXPECT_DOUBLE_EQ(splash_bar_value(0.5), 0.5);
    EXPECT_DOUBLE_EQ(splash_bar_value(1.0), 1.0);
    EXPECT_LT(splash_bar_value(0.1), 0.1);  // slow start
}

// A sign-in that answers as soon as it is started, from another thread as the
// real flow does.
SignInStarter answering(std::optional<SignedInUser> user, std::string error = {}) {
    return [user, error](std::function<void(SignedInUser)> ok, std::function<void(std::string)> fail) {
        std::thread([=] { user ? ok(*user) : fail(error); }).detach();
        return std::shared_ptr<void>();
    };
}

class Window : public ::testing::Test {
protected:
    Window() { testing::theme_test_app(); }

    std::unique_ptr<QuarvelApp> make(SignInStarter sign_in = {}) {
        AppOptions options;
        options.sign_in = std::move(sign_in);
        options.load_prefs = [] { return nlohmann::ordered_json{{"remember_settings", false}}; };
        options.save_prefs = [](const nlohmann::ordered_json&) { return true; };
        options.simulated = true;
        auto app = std::make_unique<QuarvelApp>(std::move(options));
        app->show();
        return app;
    }

    std::shared_ptr<platform::sim::SimPc> pc = platform::sim::SimPc::create();
    platform::ScopedSystem guard{pc->system()};
};

TEST_F(Window, FirstScreenIsFittedToTheScreenAndPlacedOnce) {
    auto app = make();
    QSize screen = app->screen()->geometry().size();
    WindowSize fitted = fit_to_screen({1280, 860 + TITLEBAR_HEIGHT}, {screen.width(), screen.height()});
    EXPECT_EQ(app->minimumSize(), QSize(fitted.width, fitted.height));
    EXPECT_EQ(app->screen_kind(), ScreenKind::Splash);
    ASSERT_NE(app->findChild<QWidget*>("simulatedMark"), nullptr);
    app->move(40, 30);
    app->show_login();
    EXPECT_EQ(app->pos(), QPoint(40, 30));  // later screens keep the place
}

// The icon is made off the UI thread once the first frame is on screen.
TEST_F(Window, TheWindowTakesTheLogoAsItsIconAfterItsFirstFrame) {
    auto app = make();
    ASSERT_TRUE(testing::pump_until([&] { return !app->windowIcon().isNull(); }));
    EXPECT_TRUE(app->windowIcon().availableSizes().contains(QSize(256, 256)));
}

TEST_F(Window, MaximiseFillsTheWorkAreaAndRestoreReturnsTheExactGeometry) {
    auto app = make();
    QRect before = app->geometry();
    app->toggle_maximise();
    EXPECT_TRUE(app->maximised());
    EXPECT_EQ(app->geometry(), app->screen()->availableGeometry());
    EXPECT_EQ(app->findChild<QPushButton*>("maximiseButton")->text(), QString::fromUtf8("❐"));

    QRect maximised = app->geometry();
    app->begin_drag(QPointF(100, 10));
    app->drag_to(QPointF(300, 200));  // ignored while maximised
    EXPECT_EQ(app->geometry(), maximised);

    app->toggle_maximise();
    EXPECT_FALSE(app->maximised());
    EXPECT_EQ(app->geometry(), before);
    EXPECT_EQ(app->findChild<QPushButton*>("maximiseButton")->text(), QString::fromUtf8("☐"));
}

TEST_F(Window, SignInErrorIsShownInTheDangerColourAndTheButtonIsUsableAgain) {
    QWidget container;
    LoginScreen login(&container, nullptr, answering(std::nullopt, "Discord did not return an authorization code."));
    login.start_login();
    EXPECT_FALSE(login.button_enabled());
    EXPECT_EQ(login.button_text(), "Waiting for Discord...");
    EXPECT_TRUE(testing::pump_until([&] { return login.button_enabled(); }));
    EXPECT_EQ(login.button_text(), "Log in with Discord");
    EXPECT_EQ(login.status_text(), "Login failed: Discord did not return an authorization code.");
    EXPECT_TRUE(quarvel::testing::label_in_colour(login.findChild<QLabel*>("loginStatus"), config::COLOR_DANGER));
}

// The result is taken by the poll it asks for, not left for the timer: delivering the
// posted calls alone, with no timer run, shows it.
TEST_F(Window, ASignInResultReachesTheScreenWithoutWaitingForThePollTimer) {
    std::promise<void> answered;
    SignInStarter starter = [&answered](std::function<void(SignedInUser)>, std::function<void(std::string)> fail) {
        std::thread([fail, &answered] {
            fail("Discord denied the request: access_denied");
            answered.set_value();
        }).detach();
        return std::shared_ptr<void>();
    };
    QWidget container;
    LoginScreen login(&container, nullptr, starter);
    login.start_login();
    answered.get_future().wait();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(login.button_enabled());
    EXPECT_EQ(login.status_text(), "Login failed: Discord denied the request: access_denied");
}

// A label laid out as its literal text: markup in it is shown, not obeyed. Measured
// on one line (a wrapped label picks its own width).
bool shows_as_written(QLabel* label) {
    label->setWordWrap(false);
    return label->sizeHint().width() + 2 >= QFontMetrics(label->font()).horizontalAdvance(label->text());
}

TEST_F(Window, TextFromOutsideIsShownAsWrittenNeverAsMarkup) {
    QWidget container;
    LoginScreen login(&container, nullptr, answering(std::nullopt, "<i>denied</i>"));
    login.start_login();
    ASSERT_TRUE(testing::pump_until([&] { return login.button_enabled(); }));
    ASSERT_EQ(login.status_text(), "Login failed: <i>denied</i>");
    EXPECT_TRUE(shows_as_written(login.findChild<QLabel*>("loginStatus")));

    UserCard card(UserNames{"<b>Nova</b>", "nova"}, "#1F7BFF", nullptr);
    ASSERT_EQ(card.name(), "<b>Nova</b>");
    EXPECT_TRUE(shows_as_written(card.findChild<QLabel*>()));

    QDialog* dialog = confirm_modal(&container, "<b>Uninstall</b>", "Sure?", [] {});
    auto labels = dialog->findChildren<QLabel*>();
    auto title = std::find_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "<b>Uninstall</b>"; });
    ASSERT_NE(title, labels.end());
    EXPECT_TRUE(shows_as_written(*title));
    dialog->reject();
}

TEST_F(Window, SplashHandsOverToSignInWhichOpensTheDashboardForTheUser) {
    auto app = make(answering(SignedInUser{"42", "nova_01", "Nova", std::nullopt}));
    auto* splash = qobject_cast<SplashScreen*>(app->current_screen());
    ASSERT_NE(splash, nullptr);
    testing::pump_until([&] {
        if (app->screen_kind() != ScreenKind::Splash) return true;
        if (splash->bar_value() >= 1.0) {
            EXPECT_EQ(splash->status_text(), "Ready.");  // full bar, still waiting its 350 ms
        }
        return false;
    });
    ASSERT_EQ(app->screen_kind(), ScreenKind::Login);
    qobject_cast<LoginScreen*>(app->current_screen())->start_login();
    testing::pump_until([&] { return app->screen_kind() != ScreenKind::Login; });
    ASSERT_EQ(app->screen_kind(), ScreenKind::Dashboard);
    ASSERT_TRUE(app->discord_user());
    EXPECT_EQ(app->discord_user()->global_name, "Nova");
    EXPECT_EQ(app->dashboard()->active_key(), "home");
}

// Work that must not be cut off half way keeps the window: closing asks it to stop,
// says what finishes, and the window closes by itself once the work let go.
TEST_F(Window, ClosingWhileWorkHoldsTheWindowAsksItToStopAndClosesAfterIt) {
    auto app = make();
    app->show_dashboard();
    ASSERT_TRUE(testing::pump_until([&] { return app->dashboard() != nullptr; }));
    int closings = 0;
    QObject::connect(app.get(), &QuarvelApp::closing, [&] { ++closings; });
    std::atomic<bool> started{false};
    std::atomic<bool> saw_stop{false};
    ASSERT_TRUE(app->work_pool().submit([&, hold = app->dashboard()->hold_open("Revert everything")] {
        started = true;
        while (!WorkPool::stop_requested()) std::this_thread::yield();
        saw_stop = true;
    }));
    ASSERT_TRUE(testing::pump_until([&] { return started.load(); }));

    app->close();
    EXPECT_TRUE(app->isVisible());
    EXPECT_EQ(closings, 0);
    const auto* cover = app->findChild<QWidget*>("closingCover");
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_TRUE(cover->findChild<QLabel*>("closingMessage")->text().contains("Revert everything"));
    ASSERT_TRUE(testing::pump_until([&] { return !app->isVisible(); }));
    EXPECT_TRUE(saw_stop);
    EXPECT_EQ(closings, 1);
}

}  // namespace
}  // namespace quarvel::shell
