/*
 * Runs the top-level window and the title bar that replaces its native caption. Every change of
 * screen goes through swap(), which settles the window size, builds the new screen and hands it to
 * put_on_view(), at once for splash and sign-in and one event-loop turn later for the dashboard.
 * The first swap also places the window and starts a timed size correction, which ends early once
 * the window is maximised or its title bar is pressed. Maximising is done by hand with a saved
 * geometry and minimum size, so swap() has to respect that state. Closing can be put off by the
 * dashboard until its running work has ended.
 */
#include "shell/quarvel_app.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "shell/app_icon.h"
#include "shell/config.h"
#include "shell/gradient_widgets.h"
#include "shell/rounded_frame.h"
#include "shell/startup_trace.h"
#include "shell/theme.h"
#include "shell/theme_label.h"

namespace quarvel::shell {

namespace {

constexpr int CORRECTION_DELAY_MS = 150;
constexpr int CORRECTION_WAIT_MS = 120;
// Together with the wait above this gives a hidden window 40 x 120 ms, about 4.8 s, to appear
// before the size correction gives up.
constexpr int CORRECTION_WAITS = 40;
constexpr int BORDER_DELAY_MS = 400;
constexpr int FIRST_PAINT_FALLBACK_MS = 500;

// The glyph shows the state the window is in, not the one a click leads to.
const QString RESTORED_GLYPH = QString::fromUtf8("☐");
const QString MAXIMISED_GLYPH = QString::fromUtf8("❐");

QPushButton* caption_button(const QString& glyph, std::string_view hover, QWidget* parent) {
    auto* button = new QPushButton(glyph, parent);
    button->setFixedSize(46, TITLEBAR_HEIGHT);
    button->setFont(theme_font(13));
    // Without focus the caption buttons stay out of the tab order, and a click on one leaves the
    // keyboard focus where it was in the screen below.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QString("QPushButton { background: transparent; color: %1; border: none; border-radius: 0; }"
                                  "QPushButton:hover { background: %2; color: %3; }")
                              .arg(qstring(config::COLOR_TEXT_DIM), qstring(hover), qstring(config::COLOR_TEXT)));
    return button;
}

}  // namespace

// ---------------------------------------------------------------- title bar

TitleBar::TitleBar(QuarvelApp* app, bool simulated) : QWidget(app), app_(app) {
    setObjectName("titleBar");
    setFixedHeight(TITLEBAR_HEIGHT);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    // Only the left side has a margin, so the close button reaches the window's right edge.
    row->setContentsMargins(14, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(logo_label(this, 18));
    row->addSpacing(8);
    row->addWidget(text_label(qstring(config::APP_NAME), {.px = 12, .bold = true}, this));
    if (simulated) {
        // Nobody should mistake the demo machine for their own.
        auto* mark = new RoundedFrame(QColor(qstring(mix_hex(config::COLOR_WARNING, config::COLOR_BG_PANEL, 0.86))),
                                      QColor(qstring(mix_hex(config::COLOR_WARNING, config::COLOR_BG_PANEL, 0.55))),
                                      9, this);
        mark->setObjectName("simulatedMark");
        mark->setFixedHeight(18);
        auto* mark_text = text_label("Simulated PC", {.px = 10, .bold = true, .color = config::COLOR_WARNING}, mark);
        auto* mark_row = new QHBoxLayout(mark);
        mark_row->setContentsMargins(9, 0, 9, 0);
        mark_row->addWidget(mark_text);
        row->addSpacing(12);
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    auto* minimise = caption_button(QString::fromUtf8("—"), config::COLOR_BG_CARD_HOVER, this);
    maximise_ = caption_button(RESTORED_GLYPH, config::COLOR_BG_CARD_HOVER, this);
    maximise_->setObjectName("maximiseButton");
    auto* close = caption_button(QString::fromUtf8("✕"), config::COLOR_DANGER, this);
    close->setObjectName("closeButton");
    connect(minimise, &QPushButton::clicked, app, &QuarvelApp::minimise);
    connect(maximise_, &QPushButton::clicked, app, &QuarvelApp::toggle_maximise);
    // Goes through QWidget::close, so closeEvent() can still hold the window open.
    connect(close, &QPushButton::clicked, app, &QWidget::close);
    row->addWidget(minimise);
    row->addWidget(maximise_);
    row->addWidget(close);
    column->addLayout(row, 1);
    column->addWidget(new GradientStrip(config::BRAND_STOPS, Qt::Horizontal, 2, this));
}

// Changes the glyph only; the window calls it after each change of its own maximised_ flag to keep
// the two in step.
void TitleBar::show_maximised(bool maximised) { maximise_->setText(maximised ? MAXIMISED_GLYPH : RESTORED_GLYPH); }

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), qcolor(config::COLOR_BG_PANEL));
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) app_->begin_drag(event->globalPosition());
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports no single button in button(), so the held ones are read from buttons().
    if (event->buttons() & Qt::LeftButton) app_->drag_to(event->globalPosition());
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) app_->toggle_maximise();
}

// ---------------------------------------------------------------- the window

QuarvelApp::QuarvelApp(AppOptions options) : options_(std::move(options)) {
    // From here on the pool is never null, which work_pool() relies on when it dereferences it
    // without a check.
    if (!options_.pool) options_.pool = std::make_shared<WorkPool>(DEFAULT_WORK_THREADS);
    // Before the native window exists, so the taskbar groups it under the app's own identity.
    apply_windows_taskbar_identity();
    setObjectName("quarvelApp");
    setWindowTitle(qstring(config::APP_NAME));
    // A QWidget subclass paints its style sheet background only with this attribute set. The rule
    // names the object, so child widgets do not pick up the colour.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#quarvelApp { background: %1; }").arg(qstring(config::COLOR_BG)));

    // The native window exists once winId() is asked for; only then can its caption go.
    auto handle = static_cast<platform::NativeWindow>(winId());
    // If the caption cannot be removed, native_ stays 0: hide_border() then does nothing and
    // has_native_frame_handle() reports false.
    if (platform::strip_window_caption(handle)) {
        native_ = handle;
        hide_border();
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_bar_ = new TitleBar(this, options_.simulated);
    column->addWidget(title_bar_);
    container_ = new QWidget(this);
    container_->setObjectName("screenContainer");
    auto* screens = new QVBoxLayout(container_);
    screens->setContentsMargins(0, 0, 0, 0);
    column->addWidget(container_, 1);
    // Needs the title bar, the container and the container's layout: this first swap also places
    // the window, which sets the title bar's glyph, and then adds the splash to that layout.
    show_splash();
    // A window that stays unpainted (started minimised) still gets what follows the first frame.
    QTimer::singleShot(FIRST_PAINT_FALLBACK_MS, this, &QuarvelApp::after_first_frame);
}

void QuarvelApp::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Queued, so the frame is on screen before anything else runs.
    if (!first_frame_done_) QTimer::singleShot(0, this, &QuarvelApp::after_first_frame);
}

void QuarvelApp::after_first_frame() {
    // Several calls can be waiting, one for each paint before the first ran plus the fallback
    // timer; the flag lets just one of them through.
    if (first_frame_done_) return;
    first_frame_done_ = true;
    // The icon is built from the logo (or read from its cache) off the UI thread:
    // the first frame does not show it, and image decoding and encoding would hold it up.
    apply_app_icon_soon(this, work_pool());
}

double QuarvelApp::window_scaling() const {
    double scale = devicePixelRatioF();
    // Falls back to 1.0, so the size correction never multiplies by zero or a negative scale.
    return scale > 0 ? scale : 1.0;
}

// Null while another screen is on view, and also while a new dashboard is built but not yet shown,
// because current_ changes only in put_on_view().
Dashboard* QuarvelApp::dashboard() const { return qobject_cast<Dashboard*>(current_.data()); }

void QuarvelApp::show_splash() { swap(ScreenKind::Splash); }
void QuarvelApp::show_login() { swap(ScreenKind::Login); }
void QuarvelApp::show_dashboard() { swap(ScreenKind::Dashboard); }

void QuarvelApp::sign_in_succeeded(const SignedInUser& user) {
    // Stored before the swap, which reads it to fill in the dashboard's user names and avatar
    // address.
    discord_user_ = user;
    TracedPhase phase("to the dashboard");
    show_dashboard();
}

// Builds the screen for kind and replaces the current one with it. The size is worked out again on
// each swap, from the configured window size and the screen the window is on at that moment.
void QuarvelApp::swap(ScreenKind kind) {
    emit screen_building(kind);
    // The configured size covers the screen area only, so the title bar is added on top: the
    // fallback of 1280 x 860 becomes 1280 x 898 with a 38 px bar.
    WindowSize asked = parse_window_size(configured_window_size()).value_or(WindowSize{1280, 860});
    asked.height += TITLEBAR_HEIGHT;
    QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    // Qt's screen sizes are logical already: screen pixels over the scaling.
    QSize logical = display ? display->geometry().size() : QSize(asked.width, asked.height);
    WindowSize fitted = fit_to_screen(asked, {logical.width(), logical.height()});
    // The first swap places the window. Later ones only renew the minimum size, so the window
    // keeps its position; while maximised the new minimum is just remembered, since applying it
    // could push the window past a small work area, and toggle_maximise() sets it on restoring.
    if (!placed_) {
        place_first_time(fitted);
    } else if (maximised_) {
        saved_minimum_ = QSize(fitted.width, fitted.height);
    } else {
        setMinimumSize(fitted.width, fitted.height);
    }

    QWidget* next = nullptr;
    switch (kind) {
        case ScreenKind::Splash: next = new SplashScreen(container_, this); break;
        case ScreenKind::Login: next = new LoginScreen(container_, this, options_.sign_in); break;
        case ScreenKind::Dashboard: {
            DashboardSetup setup;
            setup.app = this;
            // Without a signed-in user the dashboard is still built, with the setup's default
            // names and no avatar address.
            if (discord_user_) {
                setup.user = UserNames{discord_user_->global_name, discord_user_->username};
                setup.avatar_url = discord_user_->avatar_url.value_or("");
            }
            setup.fetch_avatar = options_.fetch_avatar;
            setup.parts = options_.parts;
            {
                // The inner block ends this phase before the dashboard's own phase begins, so the
                // two are traced one after the other.
                TracedPhase phase("preferences");
                setup.prefs = options_.load_prefs ? options_.load_prefs() : nlohmann::ordered_json::object();
            }
            setup.save_prefs = options_.save_prefs;
            setup.pool = options_.pool;
            TracedPhase phase("dashboard");
            next = new Dashboard(std::move(setup), container_);
            break;
        }
    }
    if (kind == ScreenKind::Dashboard) {
        // Built in one turn of the event loop, shown with its first paint in the
        // next: what came in meanwhile is handled between the two. The old screen
        // stays until the new one takes its place, so no frame goes without one.
        QTimer::singleShot(0, this, [this, kind, built = QPointer<QWidget>(next)] {
            // The guarded pointer is null if the dashboard was destroyed before this turn came;
            // the old screen then simply stays.
            if (built) put_on_view(kind, built);
        });
        return;
    }
    put_on_view(kind, next);
}

void QuarvelApp::put_on_view(ScreenKind kind, QWidget* next) {
    if (current_) {
        // Deleted later: the old screen may be the one whose callback asked for this swap.
        current_->hide();
        current_->deleteLater();
    }
    TracedPhase phase(kind == ScreenKind::Dashboard ? "dashboard: shown" : "screen shown");
    container_->layout()->addWidget(next);
    next->show();
    // Both members are set before screen_shown goes out, so a listener that asks the window for
    // its current screen gets the new one.
    current_ = next;
    kind_ = kind;
    emit screen_shown(kind, next);
}

void QuarvelApp::place_first_time(WindowSize fitted) {
    placed_ = true;
    maximised_ = false;
    title_bar_->show_maximised(false);
    // The fitted size serves as minimum and as starting size, so the window can grow but not
    // shrink below it.
    setMinimumSize(fitted.width, fitted.height);
    resize(fitted.width, fitted.height);
    if (QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect area = display->geometry();
        WindowPoint at = centred_position({area.width(), area.height()}, fitted);
        // The centring works from sizes alone, so the screen's origin is added here. On a second
        // screen starting at x = 1920 the window would otherwise land on the first one.
        move(area.x() + at.x, area.y() + at.y);
    }
    QTimer::singleShot(CORRECTION_DELAY_MS, this, [this, fitted] { correct_window_size(fitted, 2, CORRECTION_WAITS); });
    QTimer::singleShot(BORDER_DELAY_MS, this, &QuarvelApp::hide_border);
}

// Compares the real size with the asked one and resizes if they differ. attempts counts the
// corrections still allowed, waits the polls left for a window that is not showing yet; a poll
// uses up no attempt.
void QuarvelApp::correct_window_size(WindowSize asked, int attempts, int waits) {
    if (maximised_ || attempts <= 0 || moved_by_user_) return;
    double scale = window_scaling();
    // asked is in logical pixels and real in screen pixels: a width of 1280 at a scaling of 1.25
    // gives 1600. The scale is passed along so the two can be compared.
    WindowSize real{static_cast<int>(std::lround(width() * scale)), static_cast<int>(std::lround(height() * scale))};
    if (!isVisible() || real.width <= 1 || real.height <= 1) {
        if (waits > 0) {
            QTimer::singleShot(CORRECTION_WAIT_MS, this,
                               [this, asked, attempts, waits] { correct_window_size(asked, attempts, waits - 1); });
        }
        return;
    }
    auto corrected = corrected_size(asked, real, scale);
    if (!corrected) return;
    // The minimum goes first, because Qt would hold a smaller resize at the old minimum.
    setMinimumSize(corrected->width, corrected->height);
    resize(corrected->width, corrected->height);
    QTimer::singleShot(CORRECTION_DELAY_MS, this,
                       [this, asked, attempts] { correct_window_size(asked, attempts - 1, CORRECTION_WAITS); });
}

void QuarvelApp::hide_border() {
    if (native_) platform::hide_window_border(native_);
}

void QuarvelApp::toggle_maximise() {
    if (maximised_) {
        // Set before the geometry, so a minimum renewed by a swap in the meantime counts: a saved
        // geometry smaller than it is enlarged to fit.
        setMinimumSize(saved_minimum_);
        if (saved_geometry_) setGeometry(*saved_geometry_);
        maximised_ = false;
        title_bar_->show_maximised(false);
        return;
    }
    // The work area, not the native maximised state: a window without a caption
    // maximised natively can cover the taskbar.
    QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    QRect area = display ? display->availableGeometry() : QRect();
    // Without a screen there is nothing to fill, and the window stays in its restored state with
    // nothing saved.
    if (area.isEmpty()) return;
    saved_geometry_ = geometry();
    // A work area smaller than the screens' minimum size still fits exactly.
    saved_minimum_ = minimumSize();
    // Takes the smaller value for each side: a minimum of 1280 x 898 in a work area of 1366 x 728
    // becomes 1280 x 728. It must happen before setGeometry(), which would otherwise keep the
    // height at 898.
    setMinimumSize(saved_minimum_.boundedTo(area.size()));
    setGeometry(area);
    maximised_ = true;
    title_bar_->show_maximised(true);
}

void QuarvelApp::minimise() { showMinimized(); }

void QuarvelApp::begin_drag(QPointF global) {
    moved_by_user_ = true;  // also ends the size correction for good
    // Remembers where inside the window the pointer took hold. Pressed at (500, 210) with the
    // window at (400, 200) the offset is (100, 10), and a pointer at (650, 260) then moves the
    // window to (550, 250).
    drag_offset_ = global - QPointF(frameGeometry().topLeft());
}

void QuarvelApp::drag_to(QPointF global) {
    // A maximised window stays in place, so saved_geometry_ remains the position it returns to.
    if (maximised_) return;
    move((global - drag_offset_).toPoint());
}

void QuarvelApp::closeEvent(QCloseEvent* event) {
    // Work that changes the machine step by step ends its step first; the window
    // shows it meanwhile and closes itself after.
    Dashboard* board = dashboard();
    // A true result means the dashboard is still finishing. The callback later calls close(),
    // which comes back through this method; its guarded pointer covers a window that is gone by
    // then. On the other screens there is no dashboard and the window closes straight away.
    if (board && board->finish_before_closing([window = QPointer<QuarvelApp>(this)] {
            if (window) window->close();
        })) {
        event->ignore();
        return;
    }
    // Sent only once the close is certain, so a postponed close does not announce itself.
    emit closing();
    event->accept();
}

}  // namespace quarvel::shell
