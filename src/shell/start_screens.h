#pragma once

// The two screens before the dashboard: the five-second splash and the Discord
// sign-in. Both are built inside the main window's screen container and end by
// asking the window for the next screen.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "signin/discord_auth.h"

class QLabel;
class QPushButton;

namespace quarvel::shell {

class GradientBar;
class QuarvelApp;
class RoundedFrame;

// ---------------------------------------------------------------- splash

struct BootStep {
    double from;  // progress from which the text shows
    const char* text;
};

inline constexpr double SPLASH_DURATION_S = 5.0;
inline constexpr int SPLASH_HANDOVER_MS = 350;
inline const std::vector<BootStep> BOOT_STEPS = {
    {0.0, "Initializing Quarvel..."},
    {0.22, "Loading core modules..."},
    {0.5, "Checking system compatibility..."},
    {0.78, "Preparing dashboard..."},
    {0.97, "Ready."},
};

// The text of the last step whose threshold is at most p.
const char* boot_step_text(double progress);
// Smoothstep easing of the bar: p^2 (3 - 2p).
double splash_bar_value(double progress);

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    SplashScreen(QWidget* container, QuarvelApp* app);

    QString status_text() const;
    double bar_value() const;

signals:
    void finished();

private:
    void tick();

    QuarvelApp* app_;
    QElapsedTimer clock_;
    QLabel* dot_;
    QLabel* status_;
    GradientBar* bar_;
    bool handed_over_ = false;
};

// ---------------------------------------------------------------- sign-in

// The signed-in user record: kept in memory only, on the main window.
using SignedInUser = signin::DiscordUser;

// Starts one sign-in attempt; either callback may run on any thread. The returned
// object keeps the attempt alive.
using SignInStarter = std::function<std::shared_ptr<void>(std::function<void(SignedInUser)> on_success,
                                                          std::function<void(std::string)> on_error)>;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(QWidget* container, QuarvelApp* app, SignInStarter start);

    // The sign-in button's action.
    void start_login();

    QString status_text() const;
    QString button_text() const;
    bool button_enabled() const;

signals:
    void signed_in(const SignedInUser& user);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Outcome {
        bool success = false;
        SignedInUser user;
        std::string message;
    };
    // Filled by the sign-in flow's threads, emptied on the UI thread by the poll that
    // each result asks for, and by the 300 ms poll behind it.
    struct Queue {
        std::mutex mutex;
        std::deque<Outcome> outcomes;
    };

    void poll_result();
    void set_status(const QString& text, const QString& colour = {});

    QuarvelApp* app_;
    SignInStarter start_;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::shared_ptr<void> attempt_;
    QTimer poll_timer_;
    bool polling_ = false;  // from a press of the button until its attempt gave a result
    QPushButton* button_;
    RoundedFrame* card_;
    QWidget* card_strip_;
    RoundedFrame* status_dot_;
    QLabel* status_;
};

}  // namespace quarvel::shell
