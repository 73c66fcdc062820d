#pragma once

// What a page sees of the dashboard it lives in: a narrow host, never the whole
// frame. The contract a page builds on:
//
//   panel()              the page's scrollable body: call it first, then fill column()
//   building_page(), prebuilding()   whether the body is being built hidden (ahead of time)
//   set_page_hook(key, fn)           called each time the kept panel of the page is shown again
//   state<T>(key)        the page's state, made once with the dashboard (PageEntry::make_state)
//   bg(work, done)       work() off the UI thread, done(optional result) back on it
//   bg_dashboard(...)    as bg, for results that belong to a kept page or to the frame
//   ui_after()           a handle a worker thread calls to run code on the UI thread
//   confirm_modal(...)   asks before a destructive action; Cancel and closing cancel
//   prefs().get(store::PREF), remember / remember_soon   typed preferences; the
//                        only way a page changes them
//   activity_log(), shared_activity_log(), cache()
//   open_feature(key), active_key(), visited(), set_heading(...), set_nav_badge(...)
//   signed_in_user(), accent(), dialog_parent(), banner_holder(), update_button(), close_app(delay),
//   stop_saving(), hold_open(what)
//
// Files to save or open and the clipboard go through shell/user_dialogs.h with
// dialog_parent() as the parent, so tests can answer in the dialogs' place.
//
// Results of bg and ui_after() that arrive after their page (or the dashboard) is
// gone are dropped, so a page may run long jobs without watching for that itself.
// A job that throws hands done its "none", and the exception's text goes to the
// activity log as a failed entry. Jobs run on the application's bounded pool
// (shell/work_pool.h); a long one looks at WorkPool::stop_requested() between its
// steps, so closing the window does not wait for it. Every call is for the UI
// thread except the UiAfter handles and the shared activity log, which workers
// may carry.

#include <any>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <QString>

#include "shell/activity_log.h"
#include "shell/dashboard_model.h"
#include "shell/ui_after.h"
#include "store/preferences.h"

class QWidget;

namespace quarvel::shell {

class GradientButton;
class PagePanel;

// The state a page keeps across its rebuilds, one object per page, made when the
// dashboard is made and owned by it.
struct PageState {
    virtual ~PageState() = default;
};

class PageHost {
public:
    // ---- building the page
    virtual PagePanel* panel() = 0;
    virtual bool building_page() const = 0;
    virtual bool prebuilding() const = 0;
    virtual void set_page_hook(const std::string& key, std::function<void()> hook) = 0;
    template <class State>
    State& state(const std::string& key);

    // ---- navigation, heading and badges
    virtual void open_feature(const std::string& key) = 0;
    virtual const std::string& active_key() const = 0;
    // Pages opened since the dashboard was made, home never included.
    virtual const std::set<std::string>& visited() const = 0;
    // The top bar's title and subtitle, until the next page opens.
    virtual void set_heading(const QString& title, const QString& subtitle) = 0;
    // An empty text hides the badge; an unknown key is ignored.
    virtual void set_nav_badge(const std::string& key, const std::string& text, bool complete = true) = 0;
    // Runs every page's badge job again.
    virtual void refresh_nav_badges() = 0;

    // ---- background work
    template <class Work, class Done>
    void bg(Work work, Done done) {
        bg_through(ui_after(), std::move(work), std::move(done));
    }
    template <class Work>
    void bg(Work work) {
        bg(std::move(work), [](auto&&) {});
    }
    template <class Work, class Done>
    void bg_dashboard(Work work, Done done) {
        bg_through(ui_after_dashboard(), std::move(work), std::move(done));
    }
    // Bound to the page being built or shown now (to the dashboard alone outside a page).
    virtual UiAfter ui_after() const = 0;
    // Bound to the dashboard only: for work whose result outlives its page.
    virtual UiAfter ui_after_dashboard() const = 0;
    // UI thread: runs fn soon, after the current event.
    void ui_after(std::function<void()> fn) const { ui_after()(std::move(fn)); }

    // ---- asking and remembering
    virtual void confirm_modal(const QString& title, const QString& message, std::function<void()> on_confirm,
                               std::function<void()> on_cancel = {}) = 0;
    // Read as typed values: prefs().get(store::TWEAKS_FILTER).
    virtual const store::Preferences& prefs() const = 0;
    virtual void remember(const store::PrefChanges& changes) = 0;
    // Saved once, a short while after the last of a burst of calls.
    virtual void remember_soon(const store::PrefChanges& changes) = 0;
    template <class T>
    void remember(const store::Pref<T>& pref, std::type_identity_t<T> value) {
        remember(store::PrefChanges().set(pref, std::move(value)));
    }
    template <class T>
    void remember_soon(const store::Pref<T>& pref, std::type_identity_t<T> value) {
        remember_soon(store::PrefChanges().set(pref, std::move(value)));
    }

    // ---- shared with the other pages
    virtual ActivityLog& activity_log() const = 0;
    // For worker threads: the log outlives the dashboard.
    virtual std::shared_ptr<ActivityLog> shared_activity_log() const = 0;
    virtual std::map<std::string, std::any>& cache() = 0;

    // ---- the application
    virtual std::optional<UserNames> signed_in_user() const = 0;
    virtual std::string accent() const = 0;
    // The parent of a page's own dialogs; its window() is the main window.
    virtual QWidget* dialog_parent() const = 0;
    // The strip along the dashboard's top edge, empty and zero high by default.
    virtual QWidget* banner_holder() const = 0;
    // The sidebar's "Check for updates" button.
    virtual GradientButton* update_button() const = 0;
    // Closes the main window after `delay`, which ends the application.
    virtual void close_app(std::chrono::milliseconds delay) = 0;
    // For good, once the program removed its own store (an uninstall): no batched
    // or closing save of the preferences from now on, so nothing brings it back.
    virtual void stop_saving() = 0;
    // Held by work that must not be cut off half way, as it changes the machine step
    // by step. Asked to close while a hold lives, the window asks the running work to
    // stop (WorkPool::stop_requested), shows that `what` is finishing, and closes once
    // the last hold is gone. Any thread may let go of it.
    virtual std::shared_ptr<void> hold_open(const std::string& what) = 0;

protected:
    PageHost() = default;
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;
    ~PageHost() = default;

    // A background job's done function waits here, on the UI thread, under a number.
    virtual std::uint64_t wait_for(std::function<void(const std::shared_ptr<void>&)> done) = 0;
    // Runs a job off the UI thread.
    virtual void run_background(std::function<void()> job) = 0;
    // The page's state, made by `make` when it has none yet.
    virtual PageState& page_state(const std::string& key, const std::function<std::unique_ptr<PageState>()>& make) = 0;

private:
    template <class Work, class Done>
    void bg_through(UiAfter back, Work work, Done done);
};

// ---------------------------------------------------------------- templates

template <class Work, class Done>
void PageHost::bg_through(UiAfter back, Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    // void work reports whether it ran through; other work its result, or none.
    using Outcome = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;
    // done stays on the UI thread, in the table of waiting jobs; the worker carries
    // only the work, the job's number and the way back.
    std::uint64_t job = wait_for([done = std::move(done)](const std::shared_ptr<void>& outcome) mutable {
        done(std::move(*static_cast<Outcome*>(outcome.get())));
    });
    run_background([work = std::move(work), back, job, busy = back.hold_busy()]() mutable {
        auto outcome = std::make_shared<Outcome>();
        std::string error;
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                *outcome = true;
            } else {
                outcome->emplace(work());
            }
        } catch (...) {
            error = exception_text(std::current_exception());
        }
        back.deliver(job, std::move(outcome), std::move(error));
    });
}

template <class State>
State& PageHost::state(const std::string& key) {
    auto* typed = dynamic_cast<State*>(&page_state(key, []() -> std::unique_ptr<PageState> {
        if constexpr (std::is_default_constructible_v<State>) return std::make_unique<State>();
        throw std::logic_error("a page state that needs its page entry's make_state");
    }));
    if (!typed) throw std::logic_error("page state of another type under " + key);
    return *typed;
}

}  // namespace quarvel::shell
