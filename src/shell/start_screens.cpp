/*
 * Drives the two screens that come before the dashboard. The splash turns elapsed time into
 * progress, which sets its bar and status text, and warms pictures and text for later screens
 * along the way; at full progress it hands over to the sign-in screen once. There, a click starts
 * the sign-in flow, whose callbacks only put outcomes into a locked queue. poll_result() takes
 * them out on the UI thread, woken by a queued call or by the timer, and either passes the user to
 * the window or makes the button ready for another try.
 */
#include "shell/start_screens.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/brand_images.h"
#include "shell/config.h"
#include "shell/gradient_widgets.h"
#include "shell/quarvel_app.h"
#include "shell/rounded_frame.h"
#include "shell/theme.h"
#include "shell/text_warmup.h"
#include "shell/theme_label.h"

namespace quarvel::shell {

namespace {

constexpr int SPLASH_TICK_MS = 16;
constexpr int PREWARM_DELAY_MS = 250;
constexpr int LOGIN_POLL_MS = 300;

void add_centred(QVBoxLayout* column, QWidget* widget) { column->addWidget(widget, 0, Qt::AlignHCenter); }

}  // namespace

// ---------------------------------------------------------------- splash

const char* boot_step_text(double progress) {
    // The last step whose start is not above progress wins, so BOOT_STEPS must be sorted by from
    // and must not be empty. The first text also serves a progress below every start.
    const char* text = BOOT_STEPS.front().text;
    for (const auto& step : BOOT_STEPS) {
        if (step.from <= progress) text = step.text;
    }
    return text;
}

double splash_bar_value(double progress) { return progress * progress * (3 - 2 * progress); }

SplashScreen::SplashScreen(QWidget* container, QuarvelApp* app) : QWidget(container), app_(app) {
    setObjectName("splashScreen");
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch(1);
    add_centred(column, logo_with_glow(this, 200));
    column->addSpacing(10);
    add_centred(column, brand_text(this, qstring(config::APP_NAME).toUpper(), 30, 6));
    column->addSpacing(22);
    add_centred(column, version_badge(this, qstring(config::APP_VERSION)));
    column->addSpacing(16);

    auto* status_row = new QWidget(this);
    auto* row = new QHBoxLayout(status_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    dot_ = text_label(QString::fromUtf8("●"), {.px = 8, .color = config::COLOR_ACCENT}, status_row);
    status_ = text_label(boot_step_text(0.0), {.px = 12, .color = config::COLOR_TEXT_DIM}, status_row);
    status_->setObjectName("splashStatus");
    // A fixed width keeps the centred row, and the dot with it, from shifting whenever the text
    // changes length.
    status_->setFixedWidth(230);
    row->addWidget(dot_);
    row->addWidget(status_);
    add_centred(column, status_row);
    column->addSpacing(12);

    bar_ = new GradientBar(300, 6, config::COLOR_BG_CARD, config::BRAND_STOPS, this);
    add_centred(column, bar_);
    column->addSpacing(26);
    add_centred(column, text_label(qstring(config::APP_TAGLINE), {.px = 10, .color = config::COLOR_TEXT_FAINT}, this));
    column->addStretch(1);

    // Started before the first tick is scheduled, since tick() derives all progress from it.
    clock_.start();
    // The next screens' heavier pictures are drawn ahead on a thread of their own;
    // the caches they fill are shared and locked.
    QTimer::singleShot(PREWARM_DELAY_MS, this, [this, dpr = devicePixelRatioF()] {
        // The job captures just the pixel ratio, by value, so it does not depend on the splash
        // still existing when a worker gets to it. The text warm-up below is given the widget and
        // is called on the UI thread.
        if (app_) app_->work_pool().submit([dpr] { prewarm_brand_images(dpr); });
        warm_dashboard_text(this, dpr);
    });
    // Each tick schedules the next one itself, so a slow machine gets fewer ticks and not a
    // backlog of them.
    QTimer::singleShot(SPLASH_TICK_MS, this, &SplashScreen::tick);
}

QString SplashScreen::status_text() const { return status_->text(); }
double SplashScreen::bar_value() const { return bar_->get(); }

void SplashScreen::tick() {
    // Driven by the clock, not a count of ticks: the same five seconds however busy
    // the machine is.
    double progress = std::min(1.0, clock_.elapsed() / 1000.0 / SPLASH_DURATION_S);
    // The status text follows the plain progress and only the bar is eased, so a step changes at
    // its set time whatever the bar shows.
    bar_->set(splash_bar_value(progress));
    QString text = boot_step_text(progress);
    if (text != status_->text()) {
        status_->setText(text);
        // The last boot step stands for ready and turns the dot to the success colour; this is
        // checked only when the text changes.
        bool ready = text == BOOT_STEPS.back().text;
        set_label_color(dot_, ready ? config::COLOR_SUCCESS : config::COLOR_ACCENT);
    }
    if (progress < 1.0) {
        QTimer::singleShot(SPLASH_TICK_MS, this, &SplashScreen::tick);
        return;
    }
    if (handed_over_) return;
    // Set before the delay starts, so another tick() in the meantime cannot schedule a second
    // handover.
    handed_over_ = true;
    // Tied to this widget, so the handover is dropped if the splash is destroyed during the delay.
    // show_login() replaces this screen from inside the callback, which works because the window
    // deletes the old one later.
    QTimer::singleShot(SPLASH_HANDOVER_MS, this, [this] {
        emit finished();
        if (app_) app_->show_login();
    });
}

// ---------------------------------------------------------------- sign-in

LoginScreen::LoginScreen(QWidget* container, QuarvelApp* app, SignInStarter start)
    : QWidget(container), app_(app), start_(std::move(start)) {
    setObjectName("loginScreen");
    // Fires once per start; poll_result() starts it again for as long as no outcome has come.
    poll_timer_.setSingleShot(true);
    poll_timer_.setInterval(LOGIN_POLL_MS);
    connect(&poll_timer_, &QTimer::timeout, this, &LoginScreen::poll_result);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    // The column's centre sits at 46 % of the height.
    column->addStretch(46);
    add_centred(column, logo_with_glow(this, 96));
    add_centred(column, brand_text(this, qstring(config::APP_NAME).toUpper(), 34, 7));
    column->addSpacing(10);
    add_centred(column, version_badge(this, qstring(config::APP_VERSION)));
    column->addSpacing(4 + 6);
    add_centred(column, text_label(qstring(config::APP_TAGLINE), {.px = 10, .color = config::COLOR_TEXT_FAINT}, this));
    column->addSpacing(30);

    auto* card = new RoundedFrame(qcolor(config::COLOR_BG_PANEL), qcolor(config::COLOR_BORDER), 16, this);
    card->setObjectName("loginCard");
    auto* card_column = new QVBoxLayout(card);
    card_column->setContentsMargins(42, 32, 42, 32);
    card_column->setSpacing(0);
    // Not added to the card's layout, which would put it inside the margins; eventFilter()
    // positions it instead.
    auto* strip = new GradientStrip(config::BRAND_STOPS, Qt::Horizontal, 3, card);
    card_column->addWidget(text_label("Welcome Back", {.px = 22, .bold = true}, card));
    card_column->addSpacing(7);
    card_column->addWidget(text_label("Connect your Discord to continue", {.px = 12, .color = config::COLOR_TEXT_DIM}, card));
    card_column->addSpacing(24);

    button_ = new QPushButton("Log in with Discord", card);
    button_->setObjectName("discordButton");
    button_->setFixedSize(330, 50);
    button_->setFont(theme_font(15, true));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setStyleSheet(QString("QPushButton { background: %1; color: #FFFFFF; border: none; border-radius: 11px; }"
                                   "QPushButton:hover { background: %2; }"
                                   "QPushButton:disabled { background: %2; color: %3; }")
                               .arg(qstring(config::COLOR_DISCORD), qstring(config::COLOR_DISCORD_HOVER),
                                    qstring(config::COLOR_TEXT_DIM)));
    connect(button_, &QPushButton::clicked, this, &LoginScreen::start_login);
    card_column->addWidget(button_, 0, Qt::AlignHCenter);
    card_column->addSpacing(14);

    auto* status_box = new RoundedFrame(qcolor(config::COLOR_BG_CARD), qcolor(config::COLOR_BORDER), 10, card);
    status_box->setFixedHeight(42);
    auto* status_row = new QHBoxLayout(status_box);
    status_row->setContentsMargins(14, 0, 14, 0);
    status_row->setSpacing(9);
    status_dot_ = new RoundedFrame(qcolor(config::COLOR_TEXT_FAINT), Qt::transparent, 3.5, status_box);
    status_dot_->setFixedSize(7, 7);
    status_ = text_label("Not signed in yet.", {.px = 11, .color = config::COLOR_TEXT_DIM}, status_box);
    status_->setObjectName("loginStatus");
    status_->setWordWrap(true);
    status_->setMaximumWidth(280);
    status_row->addWidget(status_dot_);
    status_row->addWidget(status_, 1);
    card_column->addWidget(status_box);

    add_centred(column, card);
    card_ = card;
    card_strip_ = strip;
    // Installed after card_ and card_strip_ are set, because the filter reads both.
    card->installEventFilter(this);

    // The stretches share the spare height as 46 above and 50 + 4 below. With 500 px to spare, 230
    // go above the logo, 250 between card and footer and 20 under the footer.
    column->addStretch(50);
    auto* footer = text_label("v" + qstring(config::APP_VERSION), {.px = 10, .color = config::COLOR_TEXT_FAINT}, this);
    add_centred(column, footer);
    column->addStretch(4);
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    // The strip runs along the card's top edge, 26 in from both sides, 1 below it.
    if (watched == card_ && event->type() == QEvent::Resize) {
        // A card 414 wide gets a strip of 414 - 52 = 362. The lower bound of 0 keeps a card
        // narrower than 52 from giving a negative width.
        card_strip_->setGeometry(26, 1, std::max(0, card_->width() - 52), 3);
    }
    // The event is passed on, so the card still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

QString LoginScreen::status_text() const { return status_->text(); }
QString LoginScreen::button_text() const { return button_->text(); }
bool LoginScreen::button_enabled() const { return button_->isEnabled(); }

// An empty colour means the neutral state, with dim text and a fainter dot; any other colour is
// used for both.
void LoginScreen::set_status(const QString& text, const QString& colour) {
    status_->setText(text);
    set_label_color(status_, colour.isEmpty() ? std::string(config::COLOR_TEXT_DIM) : colour.toStdString());
    status_dot_->set_fill(colour.isEmpty() ? qcolor(config::COLOR_TEXT_FAINT) : QColor(colour));
}

void LoginScreen::start_login() {
    // The disabled button marks an attempt in progress, so a second call during it does nothing.
    if (!button_->isEnabled()) return;
    button_->setEnabled(false);
    button_->setText("Waiting for Discord...");
    set_status("Continue in the browser window that just opened.", qstring(config::COLOR_ACCENT));
    // Must be set before the flow starts, because poll_result() ignores every wake-up while it is
    // false.
    polling_ = true;
    // The flow's callbacks reach only the queue, never the screen. Each result also
    // asks the UI thread for a poll at once, so it is not left waiting for the timer;
    // the timer stays as the fallback.
    auto put = [queue = queue_, screen = QPointer<LoginScreen>(this)](Outcome outcome) {
        {
            std::lock_guard lock(queue->mutex);
            queue->outcomes.push_back(std::move(outcome));
        }
        if (QCoreApplication* loop = QCoreApplication::instance()) {
            // Posted to the application object, so the calling thread does not touch the screen.
            // The guarded pointer is looked at only when the call runs on the UI thread, and a
            // screen deleted by then is skipped.
            QMetaObject::invokeMethod(
                loop,
                [screen] {
                    if (screen) screen->poll_result();
                },
                Qt::QueuedConnection);
        }
    };
    if (!start_) {
        // Takes the same way as a real failure, so poll_result() shows the message and enables the
        // button again.
        put({false, {}, "Sign-in is not available in this build."});
    } else {
        attempt_ = start_([put](SignedInUser user) { put({true, std::move(user), {}}); },
                          [put](std::string message) { put({false, {}, std::move(message)}); });
    }
    // If an outcome was already handled while the flow was starting, polling_ is false again and
    // the timer stays off.
    if (polling_) poll_timer_.start();
}

void LoginScreen::poll_result() {
    // The timer and the queued call can both arrive for one outcome; whichever comes second ends
    // here.
    if (!polling_) return;
    std::optional<Outcome> outcome;
    {
        // The lock covers only taking the outcome out, so a callback on another thread is not held
        // up while the screen reacts to it.
        std::lock_guard lock(queue_->mutex);
        if (!queue_->outcomes.empty()) {
            outcome = std::move(queue_->outcomes.front());
            queue_->outcomes.pop_front();
        }
    }
    if (!outcome) {
        poll_timer_.start();  // one pending poll at a time, however it was woken
        return;
    }
    // Cleared before the signal and the swap below, so a wake-up arriving during them finds
    // nothing to do.
    polling_ = false;
    poll_timer_.stop();
    if (outcome->success) {
        emit signed_in(outcome->user);
        // Starts the swap to the dashboard. The button stays disabled, as this screen remains on
        // view until the dashboard takes its place.
        if (app_) app_->sign_in_succeeded(outcome->user);
        return;
    }
    // Enabling the button is what lets start_login() run again, and the failure text stays until
    // then.
    button_->setEnabled(true);
    button_->setText("Log in with Discord");
    set_status("Login failed: " + QString::fromStdString(outcome->message), qstring(config::COLOR_DANGER));
}

}  // namespace quarvel::shell
