#pragma once

// The screen after sign-in: the sidebar with the brand, the update button, the
// page navigation and the signed-in user; on the right the top bar with the page's
// title over the detail area, where one page at a time is shown; a banner slot
// along the top. Pages see it only as their PageHost (shell/page_host.h); the rest
// of its public face is for the main window, the measurement mode and tests.

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "shell/activity_log.h"
#include "shell/dashboard_model.h"
#include "shell/page_panel.h"
#include "shell/page_host.h"
#include "shell/page_registry.h"
#include "shell/ui_after.h"
#include "shell/work_pool.h"

class QLabel;
class QVBoxLayout;

namespace quarvel::shell {

class NavRow;
class PagePanel;
class QuarvelApp;
class UserCard;

struct DashboardSetup {
    QuarvelApp* app = nullptr;  // the main window; none in tests of the frame alone
    std::optional<UserNames> user;
    std::string avatar_url;
    // Fetches the avatar picture (off the UI thread); nothing when it cannot.
    std::function<std::optional<QImage>(const std::string& url)> fetch_avatar;
    DashboardParts parts;
    nlohmann::ordered_json prefs;
    PrefsKeeper::Saver save_prefs;
    // Where background work runs; a pool of the dashboard's own without one.
    std::shared_ptr<WorkPool> pool;
};

class Dashboard : public QWidget, public PageHost {
    Q_OBJECT
public:
    Dashboard(DashboardSetup setup, QWidget* parent);
    ~Dashboard() override;

    // ---- the page host
    PagePanel* panel() override;
    bool building_page() const override { return building_page_; }
    bool prebuilding() const override { return prebuilding_; }
    void set_page_hook(const std::string& key, std::function<void()> hook) override;

    void open_feature(const std::string& key) override;
    const std::string& active_key() const override { return active_key_; }
    const std::set<std::string>& visited() const override { return visited_; }
    void set_heading(const QString& title, const QString& subtitle) override;
    void set_nav_badge(const std::string& key, const std::string& text, bool complete = true) override;
    void refresh_nav_badges() override;

    using PageHost::ui_after;
    UiAfter ui_after() const override;
    UiAfter ui_after_dashboard() const override;

    void confirm_modal(const QString& title, const QString& message, std::function<void()> on_confirm,
                       std::function<void()> on_cancel = {}) override;
    const store::Preferences& prefs() const override { return prefs_.prefs(); }
    using PageHost::remember;
    using PageHost::remember_soon;
    void remember(const store::PrefChanges& changes) override;
    void remember_soon(const store::PrefChanges& changes) override;

    ActivityLog& activity_log() const override { return *activity_log_; }
    std::shared_ptr<ActivityLog> shared_activity_log() const override { return activity_log_; }
    std::map<std::string, std::any>& cache() override { return cache_; }

    std::optional<UserNames> signed_in_user() const override { return user_; }
    std::string accent() const override;
    QWidget* dialog_parent() const override { return const_cast<Dashboard*>(this); }
    QWidget* banner_holder() const override { return banner_; }
    GradientButton* update_button() const override;
    void close_app(std::chrono::milliseconds delay) override;
    void stop_saving() override;
    std::shared_ptr<void> hold_open(const std::string& what) override;

    // ---- for the main window
    void flush_prefs();
    bool prefs_save_pending() const { return prefs_.pending(); }
    QuarvelApp* app() const { return app_; }
    // Asked to close: false when nothing holds the window open. Otherwise the running
    // work is asked to stop, the dashboard is covered by a line saying what finishes,
    // and `close` is called once the last hold is gone.
    bool finish_before_closing(std::function<void()> close);

    // ---- for the measurement mode and tests
    PagePanel* active_panel() const { return active_panel_; }
    bool registered(const std::string& key) const { return pages_.count(key) != 0; }
    // No background work, posted result or ahead-of-time slice is pending.
    bool settled() const;
    NavRow* nav_row(const std::string& key) const;

signals:
    void page_failed(const QString& key, const QString& error);
    void page_shown(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    std::uint64_t wait_for(std::function<void(const std::shared_ptr<void>&)> done) override;
    void run_background(std::function<void()> job) override;
    PageState& page_state(const std::string& key, const std::function<std::unique_ptr<PageState>()>& make) override;

private:
    friend class UiAfter;
    struct Waiting {
        std::function<void(const std::shared_ptr<void>&)> done;
        std::string page_key;  // whose job it is, for the log of a failure
    };

    QWidget* build_sidebar(const std::optional<UserNames>& user);
    QWidget* build_topbar();
    void build_nav_list(QVBoxLayout* column);
    void highlight_nav(const std::string& key);

    void start_timers();
    void prefetch();
    // Runs a job of the start or of the frame for `owner`, the page (none: the frame)
    // that background work it starts belongs to.
    void run_part(const std::function<void(PageHost&)>& job, const std::string& owner);

    // Runs the page's renderer as open_feature or an ahead-of-time build does; the
    // error text when it threw.
    std::optional<std::string> run_renderer(const std::string& key);
    void prebuild_page(const std::string& key);
    void continue_prebuild(const std::string& key);
    void finish_prebuild(const std::string& key);
    void report_error(const std::string& key, const std::string& error);
    bool is_kept(const std::string& key) const;

    PagePanel* current_page() const;
    std::string page_key_of(const PagePanel* page) const;
    void run_in_page(PagePanel* page, const std::function<void()>& fn);
    void complete(std::uint64_t job, const std::shared_ptr<void>& outcome, const std::string& error, PagePanel* page,
                  bool deliver);

    bool on_wheel(QObject* watched, class QWheelEvent* event);
    void let_go(std::uint64_t hold);
    void show_closing_cover();

    QuarvelApp* app_;
    std::shared_ptr<WorkPool> pool_;
    std::optional<UserNames> user_;
    DashboardParts parts_;
    PageTable& pages_ = parts_.pages;
    PrefsKeeper prefs_;
    QTimer prefs_timer_;
    std::shared_ptr<ActivityLog> activity_log_ = std::make_shared<ActivityLog>();
    std::shared_ptr<std::atomic<int>> busy_ = std::make_shared<std::atomic<int>>(0);
    std::map<std::string, std::any> cache_;
    std::map<std::uint64_t, Waiting> waiting_;
    std::uint64_t next_job_ = 0;
    std::map<std::string, std::unique_ptr<PageState>> states_;
    std::set<std::string> visited_;

    std::string active_key_;
    std::string nav_active_;
    std::map<std::string, NavRow*> nav_rows_;
    std::map<std::string, std::string> nav_colors_;

    std::map<std::string, QPointer<PagePanel>> page_cache_;
    std::map<std::string, std::function<void()>> page_hooks_;
    std::map<std::string, std::deque<std::function<void()>>> page_building_;
    bool building_page_ = false;
    bool prebuilding_ = false;
    std::string rendering_key_;  // the page whose renderer runs now
    std::string job_owner_;      // the page whose start-up or badge job runs now
    QPointer<PagePanel> staged_panel_;
    QPointer<PagePanel> active_panel_;
    QPointer<PagePanel> context_panel_;
    WheelRemainder wheel_;
    std::map<std::uint64_t, std::string> holds_;  // what each hold keeps finishing
    std::uint64_t next_hold_ = 0;
    std::function<void()> close_when_free_;       // set once the window was asked to close
    QWidget* closing_cover_ = nullptr;

    QWidget* banner_ = nullptr;
    QWidget* detail_ = nullptr;
    QVBoxLayout* detail_layout_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* update_button_ = nullptr;
    UserCard* user_card_ = nullptr;
    QWidget* sidebar_edge_ = nullptr;
    class QScrollArea* nav_scroll_ = nullptr;
};

}  // namespace quarvel::shell
