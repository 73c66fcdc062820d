#pragma once

// The screen after sign-in: the sidebar with the brand, the update button, the
// page navigation and the signed-in user; on the right the top bar with the page's
// title over the detail area, where one page at a time is shown; a banner slot
// along the top. This is the frame pages live in and the contract they build on:
//
//   panel()            the page's scrollable body (call first, then fill column())
//   bg(work, done)     work() on a new thread, done(optional result) on the UI thread
//   ui_after()         a handle a worker thread calls to run code on the UI thread
//   confirm_modal(...) asks before a destructive action; Cancel and closing cancel
//   remember(...) / remember_soon(...)   the only way pages change preferences
//   activity_log(), cache(), state<T>(key), set_page_hook(key, fn)
//
// Results of bg and ui_after() that arrive after their page (or the dashboard) is
// gone are dropped, so a page may run long jobs without watching for that itself.

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "shell/activity_log.h"
#include "shell/dashboard_model.h"
#include "shell/page_panel.h"
#include "shell/page_registry.h"
#include "shell/ui_after.h"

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
};

class Dashboard : public QWidget {
    Q_OBJECT
public:
    Dashboard(DashboardSetup setup, QWidget* parent);
    ~Dashboard() override;

    // ---- the page contract
    PagePanel* panel();
    void open_feature(const std::string& key);

    template <class Work, class Done>
    void bg(Work work, Done done) {
        bg_through(ui_after(), std::move(work), std::move(done));
    }
    template <class Work>
    void bg(Work work) {
        bg(std::move(work), [](auto&&) {});
    }
    // As bg, but done waits only for the dashboard, not for the page on screen:
    // for work whose result belongs to the frame or to a kept page.
    template <class Work, class Done>
    void bg_dashboard(Work work, Done done) {
        bg_through(ui_after_dashboard(), std::move(work), std::move(done));
    }

    // Bound to the page being built or shown now (to the dashboard alone outside a page).
    UiAfter ui_after() const;
    // Bound to the dashboard only: for work whose result outlives its page.
    UiAfter ui_after_dashboard() const;
    // UI thread: runs fn soon, after the current event.
    void ui_after(std::function<void()> fn) const { ui_after()(std::move(fn)); }

    void confirm_modal(const QString& title, const QString& message, std::function<void()> on_confirm,
                       std::function<void()> on_cancel = {});

    void remember(const nlohmann::ordered_json& changes);
    void remember_soon(const nlohmann::ordered_json& changes);
    void flush_prefs();
    const nlohmann::ordered_json& prefs() const { return prefs_.prefs(); }
    bool prefs_save_pending() const { return prefs_.pending(); }

    void set_page_hook(const std::string& key, std::function<void()> hook);
    template <class State>
    State& state(const std::string& key);

    void set_nav_badge(const std::string& key, const std::string& text, bool complete = true);
    void show_tweak_badge(int applied, int total);
    void refresh_nav_badges();

    ActivityLog& activity_log() const { return *activity_log_; }
    // For worker threads: the log outlives the dashboard.
    std::shared_ptr<ActivityLog> shared_activity_log() const { return activity_log_; }
    std::map<std::string, std::any>& cache() { return cache_; }
    const std::set<std::string>& visited() const { return visited_; }
    const std::string& active_key() const { return active_key_; }
    std::string accent() const;
    bool building_page() const { return building_page_; }
    bool prebuilding() const { return prebuilding_; }
    QuarvelApp* app() const { return app_; }
    QWidget* banner_holder() const { return banner_; }
    PagePanel* active_panel() const { return active_panel_; }

    // ---- for the measurement mode and tests
    bool registered(const std::string& key) const { return pages_.count(key) != 0; }
    // No background work, posted result or ahead-of-time slice is pending.
    bool settled() const;
    NavRow* nav_row(const std::string& key) const;

signals:
    void page_failed(const QString& key, const QString& error);
    void page_shown(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class UiAfter;
    struct Kept;

    QWidget* build_sidebar(const std::optional<UserNames>& user);
    QWidget* build_topbar();
    void build_nav_list(QVBoxLayout* column);
    void highlight_nav(const std::string& key);

    void start_timers();
    void prefetch();
    void run_part(const std::function<void(Dashboard&)>& job);

    // Runs the page's renderer as open_feature or an ahead-of-time build does; the
    // error text when it threw.
    std::optional<std::string> run_renderer(const std::string& key);
    void prebuild_page(const std::string& key);
    void continue_prebuild(const std::string& key);
    void finish_prebuild(const std::string& key);
    void report_error(const std::string& key, const std::string& error);

    PagePanel* current_page() const;
    void run_in_page(PagePanel* page, const std::function<void()>& fn);
    std::uint64_t wait_for(std::function<void(const std::shared_ptr<void>&)> done);
    void complete(std::uint64_t job, const std::shared_ptr<void>& outcome, PagePanel* page, bool deliver);

    bool on_wheel(QObject* watched, class QWheelEvent* event);

    template <class Work, class Done>
    void bg_through(UiAfter back, Work work, Done done);

    QuarvelApp* app_;
    DashboardParts parts_;
    PageTable& pages_ = parts_.pages;
    PrefsKeeper prefs_;
    QTimer prefs_timer_;
    std::shared_ptr<ActivityLog> activity_log_ = std::make_shared<ActivityLog>();
    std::shared_ptr<std::atomic<int>> busy_ = std::make_shared<std::atomic<int>>(0);
    std::map<std::string, std::any> cache_;
    std::map<std::uint64_t, std::function<void(const std::shared_ptr<void>&)>> waiting_;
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
    QPointer<PagePanel> staged_panel_;
    QPointer<PagePanel> active_panel_;
    QPointer<PagePanel> context_panel_;
    WheelRemainder wheel_;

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

// ---------------------------------------------------------------- templates

template <class Work, class Done>
void Dashboard::bg_through(UiAfter back, Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    // void work reports whether it ran through; other work its result, or none.
    using Outcome = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;
    // done stays on the UI thread, in the table of waiting jobs; the worker carries
    // only the work, the job's number and the way back.
    std::uint64_t job = wait_for([done = std::move(done)](const std::shared_ptr<void>& outcome) mutable {
        done(std::move(*static_cast<Outcome*>(outcome.get())));
    });
    std::thread([work = std::move(work), back, job, busy = back.hold_busy()]() mutable {
        auto outcome = std::make_shared<Outcome>();
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                *outcome = true;
            } else {
                outcome->emplace(work());
            }
        } catch (...) {
            // A failed job hands done its "none".
        }
        back.deliver(job, std::move(outcome));
    }).detach();
}

template <class State>
State& Dashboard::state(const std::string& key) {
    auto& slot = states_[key];
    if (!slot) slot = std::make_unique<State>();
    auto* typed = dynamic_cast<State*>(slot.get());
    if (!typed) throw std::logic_error("page state of another type under " + key);
    return *typed;
}

}  // namespace quarvel::shell
