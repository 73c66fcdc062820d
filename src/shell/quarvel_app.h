#pragma once

// The application's one top-level window: its own 38 px title bar instead of the
// native caption (on Windows), one fixed size for every screen, and the three
// screens swapped in its body: splash, sign-in, dashboard.

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "platform/window_frame.h"
#include "shell/dashboard.h"
#include "shell/start_screens.h"
#include "shell/window_geometry.h"
#include "shell/work_pool.h"

class QPushButton;

namespace quarvel::shell {

enum class ScreenKind { Splash, Login, Dashboard };

struct AppOptions {
    SignInStarter sign_in;
    DashboardParts parts;
    std::function<nlohmann::ordered_json()> load_prefs;
    PrefsKeeper::Saver save_prefs;
    std::function<std::optional<QImage>(const std::string& url)> fetch_avatar;
    bool simulated = false;  // shows the "Simulated PC" mark
    // The application's worker threads; the window makes a pool of its own without one.
    std::shared_ptr<WorkPool> pool;
};

class TitleBar;

class QuarvelApp : public QWidget {
    Q_OBJECT
public:
    static constexpr int TITLEBAR_HEIGHT = shell::TITLEBAR_HEIGHT;

    explicit QuarvelApp(AppOptions options);

    void show_splash();
    void show_login();
    void show_dashboard();
    // The sign-in screen hands over the user record here.
    void sign_in_succeeded(const SignedInUser& user);

    const std::optional<SignedInUser>& discord_user() const { return discord_user_; }
    // Logical to screen pixels; 1.0 when the window has no screen yet.
    double window_scaling() const;

    QWidget* current_screen() const { return current_; }
    std::optional<ScreenKind> screen_kind() const { return kind_; }
    Dashboard* dashboard() const;
    WorkPool& work_pool() const { return *options_.pool; }
    bool maximised() const { return maximised_; }
    bool has_native_frame_handle() const { return native_ != 0; }

    void toggle_maximise();
    void minimise();

    // Title-bar dragging (global positions in logical pixels).
    void begin_drag(QPointF global);
    void drag_to(QPointF global);

signals:
    // A screen is about to be built (the dashboard is shown a turn later).
    void screen_building(ScreenKind kind);
    void screen_shown(ScreenKind kind, QWidget* screen);
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the first frame does not need, run once it is on screen.
    void after_first_frame();
    void swap(ScreenKind kind);
    void put_on_view(ScreenKind kind, QWidget* next);
    void place_first_time(WindowSize fitted);
    void correct_window_size(WindowSize asked, int attempts, int waits);
    void hide_border();

    AppOptions options_;
    std::optional<SignedInUser> discord_user_;
    platform::NativeWindow native_ = 0;
    bool maximised_ = false;
    std::optional<QRect> saved_geometry_;
    QSize saved_minimum_;
    QPointF drag_offset_;
    bool moved_by_user_ = false;
    bool placed_ = false;
    bool first_frame_done_ = false;
    TitleBar* title_bar_;
    QWidget* container_;
    QPointer<QWidget> current_;
    std::optional<ScreenKind> kind_;
};

// The custom title bar: logo and name on the left, minimise, maximise and close
// on the right, a thin brand line along its bottom. Pressing and dragging
// anywhere but the buttons moves the window; a double click maximises.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    TitleBar(QuarvelApp* app, bool simulated);
    void show_maximised(bool maximised);
    QPushButton* maximise_button() const { return maximise_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QuarvelApp* app_;
    QPushButton* maximise_;
};

}  // namespace quarvel::shell
