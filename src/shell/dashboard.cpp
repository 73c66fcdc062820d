/*
 * Builds the main screen, a sidebar, a top bar and a page area, and runs the pages inside it.
 * Opening a page builds its panel hidden or takes it from page_cache_, then swaps it with the old
 * one; some pages are built ahead, slice by slice, on timers. Background work is booked in
 * waiting_ and its result returns to the UI thread as a queued call through UiAfter. Fields set
 * for the length of a call, context_panel_, job_owner_ and rendering_key_, tell which page work
 * belongs to. Holds delay closing until running work has ended.
 */
#include "shell/dashboard.h"

#include "shell/gradient_widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <utility>

#include "shell/config.h"
#include "shell/confirm_modal.h"
#include "shell/nav_row.h"
#include "shell/nav_tables.h"
#include "shell/page_panel.h"
#include "shell/startup_trace.h"
#include "shell/theme.h"
#include "shell/theme_label.h"
#include "shell/user_card.h"

namespace quarvel::shell {

namespace {

constexpr int SIDEBAR_WIDTH = 216;
constexpr int PREFS_SAVE_DELAY_MS = 600;
constexpr int TEARDOWN_DELAY_MS = 80;
// Pauses between the slices of a page built ahead, which let the event loop handle input in
// between.
constexpr int FIRST_SLICE_DELAY_MS = 20;
constexpr int SLICE_INTERVAL_MS = 15;
constexpr int WHEEL_PARENT_STEPS = 60;

constexpr std::chrono::milliseconds NAV_BADGE_DELAY{1200};

// The property of a page's panel that names its page.
constexpr const char* PAGE_KEY_PROPERTY = "quarvelPageKey";

// Sets a field for the length of a scope and puts the old value back, however the
// scope ends.
template <class T>
class ScopedValue {
public:
    // std::exchange stores the new value and hands back the old one in a single step, so nested
    // scopes on the same field unwind in reverse order to the value before the first.
    ScopedValue(T& field, T value) : field_(field), previous_(std::exchange(field, std::move(value))) {}
    ~ScopedValue() { field_ = std::move(previous_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& field_;
    T previous_;
};

}  // namespace

// Rethrows the stored exception to learn its type. The pointer must not be null, which
// std::rethrow_exception() does not accept; within a catch block std::current_exception() meets
// that.
std::string exception_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an error without a description";
    }
}

// ---------------------------------------------------------------- UiAfter

void UiAfter::operator()(std::function<void()> fn) const {
    QCoreApplication* loop = QCoreApplication::instance();
    if (!loop || !fn) return;
    // Counted up before posting, so settled() cannot report rest while the call is still in the
    // queue; the posted call counts down again on the UI thread.
    if (busy_) ++*busy_;
    QMetaObject::invokeMethod(
        loop,
        [dashboard = dashboard_, page = page_, bound = bound_to_page_, busy = busy_, fn = std::move(fn)] {
            if (busy) --*busy;
            if (!dashboard || (bound && !page)) return;  // its screen or page is gone
            dashboard->run_in_page(page, fn);
        },
        Qt::QueuedConnection);
}

// Unlike operator(), this goes to the dashboard even when the bound page is gone, because
// complete() must still take the job out of waiting_ and report its error. Only a vanished
// dashboard drops the result whole.
void UiAfter::deliver(std::uint64_t job, std::shared_ptr<void> outcome, std::string error) const {
    QCoreApplication* loop = QCoreApplication::instance();
    if (!loop) return;
    if (busy_) ++*busy_;
    QMetaObject::invokeMethod(
        loop,
        [dashboard = dashboard_, page = page_, bound = bound_to_page_, busy = busy_, job, outcome = std::move(outcome),
         error = std::move(error)] {
            if (busy) --*busy;
            if (!dashboard) return;
            // A page that is gone forgets its job without running it.
            dashboard->complete(job, outcome, error, page, !bound || page);
        },
        Qt::QueuedConnection);
}

std::shared_ptr<void> UiAfter::hold_busy() const {
    if (!busy_) return nullptr;
    ++*busy_;
    // A shared_ptr with no object still runs its deleter when the last copy goes, which is what
    // counts down. It tests false even while it holds, as the pointer inside is null.
    return std::shared_ptr<void>(nullptr, [busy = busy_](void*) { --*busy; });
}

UiAfter Dashboard::ui_after() const {
    UiAfter handle = ui_after_dashboard();
    handle.page_ = current_page();
    // With no page yet, as early in construction, the handle stays unbound and its calls run as
    // long as the dashboard lives.
    handle.bound_to_page_ = handle.page_ != nullptr;
    return handle;
}

UiAfter Dashboard::ui_after_dashboard() const {
    UiAfter handle;
    handle.dashboard_ = const_cast<Dashboard*>(this);
    handle.busy_ = busy_;
    return handle;
}

// Books the function to run when the job's result comes, and returns the number complete() finds
// it by. A job owner set by run_part() or refresh_nav_badges() goes before the current page when
// choosing whose name a failure carries. waiting_ has no lock, so call this on the UI thread.
std::uint64_t Dashboard::wait_for(std::function<void(const std::shared_ptr<void>&)> done) {
    std::uint64_t job = ++next_job_;
    waiting_[job] = {std::move(done), job_owner_.empty() ? page_key_of(current_page()) : job_owner_};
    return job;
}

// A job the pool no longer takes (the application is closing) is dropped with its result.
void Dashboard::run_background(std::function<void()> job) { pool_->submit(std::move(job)); }

void Dashboard::complete(std::uint64_t job, const std::shared_ptr<void>& outcome, const std::string& error,
                         PagePanel* page, bool deliver) {
    auto found = waiting_.find(job);
    if (found == waiting_.end()) return;
    auto done = std::move(found->second.done);
    const std::string key = std::move(found->second.page_key);
    // Taken out before done runs, since done may book further jobs in waiting_, and a number can
    // then be completed only once.
    waiting_.erase(found);
    if (!error.empty()) {
        // The failure is told whether or not its page is still there to show it.
        const FeatureMeta* meta = feature_meta(key);
        activity_log_->append(meta ? std::string(meta->title) + ": " + error : error, false);
        qWarning("background work of %s failed: %s", key.empty() ? "the dashboard" : key.c_str(), error.c_str());
    }
    if (deliver) {
        // The page the job belongs to is the context of its done function.
        run_in_page(page, [&] { done(outcome); });
    }
}

std::string Dashboard::page_key_of(const PagePanel* page) const {
    return page ? page->property(PAGE_KEY_PROPERTY).toString().toStdString() : std::string();
}

PageState& Dashboard::page_state(const std::string& key, const std::function<std::unique_ptr<PageState>()>& make) {
    auto& slot = states_[key];
    if (!slot) slot = make();
    return *slot;
}

// The page that page code acts on, first match wins: the context of a running callback or slice,
// then the panel being built, then the page on show. Without the first step a late callback would
// act on whatever page is open by then.
PagePanel* Dashboard::current_page() const {
    if (context_panel_) return context_panel_;
    if (building_page_ && staged_panel_) return staged_panel_;
    return active_panel_;
}

void Dashboard::run_in_page(PagePanel* page, const std::function<void()>& fn) {
    // The context is put back even when fn throws, and the exception ends here instead of in Qt's
    // event loop, which does not support exceptions passing through it.
    ScopedValue<QPointer<PagePanel>> context(context_panel_, page);
    try {
        fn();
    } catch (...) {
        report_error(active_key_, exception_text(std::current_exception()));
    }
}

// ---------------------------------------------------------------- construction

Dashboard::Dashboard(DashboardSetup setup, QWidget* parent)
    : QWidget(parent),
      app_(setup.app),
      pool_(setup.pool ? std::move(setup.pool) : std::make_shared<WorkPool>(DEFAULT_WORK_THREADS)),
      user_(setup.user),
      parts_(std::move(setup.parts)),
      prefs_(std::move(setup.prefs), std::move(setup.save_prefs)) {
    setObjectName("dashboard");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#dashboard { background: %1; }").arg(qstring(config::COLOR_BG)));
    // Filled before the sidebar is built, because build_nav_list() reads a row's colour from here.
    for (const auto& [key, colour] : nav_row_colors()) nav_colors_[key] = colour;
    {
        TracedPhase phase("dashboard: page states");
        for (auto& [key, entry] : pages_) {
            // These run before the sidebar, top bar and page area exist, so make_state may keep a
            // reference to the dashboard but not use its widgets.
            if (entry.make_state) states_[key] = entry.make_state(*this);
        }
    }

    prefs_timer_.setSingleShot(true);
    prefs_timer_.setInterval(PREFS_SAVE_DELAY_MS);
    connect(&prefs_timer_, &QTimer::timeout, this, &Dashboard::flush_prefs);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    banner_ = new QWidget(this);
    banner_->setObjectName("bannerHolder");
    auto* banner_layout = new QVBoxLayout(banner_);
    banner_layout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(banner_);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);
    {
        TracedPhase phase("dashboard: sidebar");
        body->addWidget(build_sidebar(setup.user));
    }

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(build_topbar());
    detail_ = new QWidget(this);
    detail_->setObjectName("detailArea");
    detail_layout_ = new QVBoxLayout(detail_);
    detail_layout_->setContentsMargins(26, 18, 26, 24);
    detail_layout_->setSpacing(0);
    right->addWidget(detail_, 1);
    body->addLayout(right, 1);

    if (user_card_ && !setup.avatar_url.empty() && setup.fetch_avatar) {
        QPointer<AvatarSlot> slot = user_card_->avatar();
        auto fetch = setup.fetch_avatar;
        bg([fetch, url = setup.avatar_url] { return fetch(url); },
           [slot](std::optional<std::optional<QImage>> picture) {
               // Three ways to have no picture: the job gave no result, the fetch found none, or
               // the image is null. Each leaves the card as it is.
               if (slot && picture && *picture && !(*picture)->isNull()) slot->set_picture(**picture);
           });
    }

    // On the application rather than on one widget, because wheel turns go to whichever child lies
    // under the pointer.
    qApp->installEventFilter(this);
    {
        TracedPhase phase("dashboard: prefetch");
        prefetch();
    }
    {
        TracedPhase phase("dashboard: start-up jobs");
        start_timers();
    }
    const std::string first = start_page(prefs_.remember_settings(), prefs_.prefs().get(store::LAST_PAGE));
    TracedPhase phase("dashboard: open " + first);
    // Last, when the heading labels, nav rows and page area that open_feature() writes to are all
    // in place.
    open_feature(first);
}

Dashboard::~Dashboard() {
    if (qApp) qApp->removeEventFilter(this);
}

// Stacks header, update button, divider, scrolling nav list and user card from top to bottom. It
// also sets the fields other methods rely on: update_button_, nav_scroll_, user_card_ and
// sidebar_edge_.
QWidget* Dashboard::build_sidebar(const std::optional<UserNames>& user) {
    auto* sidebar = new RoundedFrame(qcolor(config::COLOR_BG_PANEL), Qt::transparent, 0, this);
    sidebar->setObjectName("sidebar");
    sidebar->setFixedWidth(SIDEBAR_WIDTH);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 28, 22, 10);
    header->setSpacing(12);
    header->addWidget(logo_label(sidebar, 44));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addStretch(1);
    names->addWidget(brand_text(sidebar, qstring(config::APP_NAME), 19, 1));
    QLabel* version =
        text_label("v" + qstring(config::APP_VERSION), {.px = 10, .bold = true, .color = config::COLOR_ACCENT_VIOLET},
                   sidebar);
    version->setContentsMargins(BrandText::PAD_X, 0, 0, 0);  // under the word's first letter
    names->addWidget(version);
    names->addStretch(1);
    header->addLayout(names, 1);
    column->addLayout(header);

    auto* update = new GradientOutlineButton(
        "Check for updates", ButtonOptions{.width = 172, .height = 30, .corner_radius = 8,
                                           .command = [this] { run_part(parts_.manual_update_check, {}); }},
        {}, sidebar);
    update->setObjectName("updateButton");
    update_button_ = update;
    auto* update_row = new QHBoxLayout;
    update_row->setContentsMargins(22, 8, 0, 0);
    update_row->addWidget(update);
    update_row->addStretch(1);
    column->addLayout(update_row);

    auto* line = new QWidget(sidebar);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1;").arg(qstring(config::COLOR_BORDER)));
    auto* line_row = new QHBoxLayout;
    line_row->setContentsMargins(20, 14, 20, 14);
    line_row->addWidget(line);
    column->addLayout(line_row);

    auto* nav_scroll = new QScrollArea(sidebar);
    nav_scroll_ = nav_scroll;
    nav_scroll->setObjectName("navScroll");
    nav_scroll->setFrameShape(QFrame::NoFrame);
    nav_scroll->setWidgetResizable(true);
    nav_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    nav_scroll->setStyleSheet(
        QString("QScrollArea { background: transparent; }"
                "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                "QScrollBar::handle:vertical:hover { background: %2; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(qstring(config::COLOR_BG_PANEL), qstring(config::COLOR_BORDER)));
    auto* nav = new QWidget;
    nav->setObjectName("navList");
    nav->setAutoFillBackground(false);
    auto* nav_column = new QVBoxLayout(nav);
    nav_column->setContentsMargins(4, 0, 0, 0);
    nav_column->setSpacing(0);
    build_nav_list(nav_column);
    nav_column->addStretch(1);
    nav_scroll->setWidget(nav);
    nav->setAutoFillBackground(false);  // setWidget turned it on; the sidebar shows through
    nav_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(nav_scroll, 1);

    user_card_ = new UserCard(user, qstring(accent()), sidebar);
    auto* card_row = new QHBoxLayout;
    card_row->setContentsMargins(12, 10, 12, 16);
    card_row->addWidget(user_card_);
    column->addLayout(card_row);

    // A subdued brand line along the right edge, over the column's margin.
    auto* edge = new GradientStrip(mix_stops(config::BRAND_STOPS, config::COLOR_BG_PANEL, 0.55), Qt::Vertical, 2,
                                   sidebar);
    // The edge strip is in no layout; eventFilter() moves it whenever the sidebar is resized.
    sidebar->installEventFilter(this);
    sidebar_edge_ = edge;
    return sidebar;
}

void Dashboard::build_nav_list(QVBoxLayout* column) {
    bool first = true;
    for (const auto& section : NAV_SECTIONS) {
        column->addSpacing(first ? 4 : 16);
        first = false;
        auto* caption = text_label(qstring(section.name).toUpper(), {.px = 10, .bold = true, .color = config::COLOR_TEXT_FAINT});
        caption->setFixedHeight(16);
        // The column already has a left margin of 4, so the caption starts 16 px in.
        caption->setContentsMargins(16 - 4, 0, 0, 0);
        column->addWidget(caption);
        column->addSpacing(6);
        for (const auto& item : section.items) {
            std::string key(item.key);
            auto* row = new NavRow(item, nav_colors_[key], nullptr);
            connect(row, &NavRow::clicked, this, [this, key] { open_feature(key); });
            nav_rows_[key] = row;
            auto* holder = new QHBoxLayout;
            holder->setContentsMargins(6, 1, 8, 1);
            holder->addWidget(row);
            column->addLayout(holder);
        }
    }
}

// The labels start empty and are filled by set_heading() each time a page opens, so this must run
// before the first open_feature().
QWidget* Dashboard::build_topbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName("topBar");
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(28, 24, 28, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(gradient_patch(bar, 4, 40, config::BRAND_STOPS, Qt::Vertical, 2));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = text_label("", {.px = 22, .bold = true}, bar);
    title_->setObjectName("pageTitle");
    subtitle_ = text_label("", {.px = 11, .color = config::COLOR_TEXT_DIM}, bar);
    subtitle_->setObjectName("pageSubtitle");
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    column->addLayout(row);
    column->addSpacing(16);
    // Fades out to the right into the background.
    column->addWidget(new GradientStrip(StopList{{0.0, config::COLOR_ACCENT_CYAN},
                                                 {0.3, config::COLOR_ACCENT},
                                                 {0.62, config::COLOR_ACCENT_VIOLET},
                                                 {1.0, config::COLOR_BG}},
                                        Qt::Horizontal, 2, bar));
    return bar;
}

// ---------------------------------------------------------------- timers and jobs

// Every start-up job of the pages and the frame, in its table order; those without
// a delay run at once, before the first page opens.
void Dashboard::start_timers() {
    // Collected first and started afterwards, so the walk over pages_ is finished before a job
    // without delay runs and can touch the dashboard.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    auto add_jobs = [&](const std::vector<StartupJob>& jobs, const std::string& owner) {
        for (const auto& job : jobs) {
            if (job.run) timers.emplace_back(job.delay, [this, run = job.run, owner] { run_part(run, owner); });
        }
    };
    for (const auto& [key, entry] : pages_) {
        add_jobs(entry.startup, key);
        if (entry.build_ahead) timers.emplace_back(*entry.build_ahead, [this, key = key] { prebuild_page(key); });
    }
    add_jobs(parts_.startup, {});
    timers.emplace_back(NAV_BADGE_DELAY, [this] { refresh_nav_badges(); });
    for (auto& [delay, job] : timers) {
        if (delay.count() <= 0) {
            job();
        } else {
            // Tied to the dashboard, so a job still waiting is dropped when the dashboard is
            // destroyed.
            QTimer::singleShot(delay, this, std::move(job));
        }
    }
}

void Dashboard::run_part(const std::function<void(PageHost&)>& job, const std::string& owner) {
    if (!job) return;
    // Background work started inside the job is booked to this owner by wait_for(), even though
    // another page may be open. An empty owner falls back to the current page.
    ScopedValue<std::string> owned(job_owner_, owner);
    try {
        job(*this);
    } catch (...) {
        report_error(owner, exception_text(std::current_exception()));
    }
}

// Gathers the readings of all pages and of the frame into one background job, and fills cache_
// from its result on the UI thread. The first page may open before that, so a missing key has to
// be expected.
void Dashboard::prefetch() {
    std::vector<CacheReading> readings;
    for (const auto& [key, entry] : pages_) readings.insert(readings.end(), entry.prefetch.begin(), entry.prefetch.end());
    readings.insert(readings.end(), parts_.prefetch.begin(), parts_.prefetch.end());
    if (readings.empty()) return;
    struct Read {
        std::vector<std::pair<std::string, std::any>> values;
        std::vector<std::string> failures;
    };
    bg_dashboard(
        [readings = std::move(readings)] {
            Read read;
            for (const auto& reading : readings) {
                // Each reading has its own try block, so one that fails does not lose the values
                // of the rest.
                try {
                    if (std::any value = reading.read(); value.has_value()) read.values.emplace_back(reading.key, value);
                } catch (...) {
                    // Left out of the cache, where the pages show their own defaults instead.
                    read.failures.push_back(reading.key + ": " + exception_text(std::current_exception()));
                }
            }
            return read;
        },
        [this](std::optional<Read> read) {
            if (!read) return;
            for (auto& [key, value] : read->values) cache_[key] = std::move(value);
            for (const auto& failure : read->failures) activity_log_->append("Could not read " + failure, false);
        });
}

// ---------------------------------------------------------------- badges

void Dashboard::set_nav_badge(const std::string& key, const std::string& text, bool complete) {
    auto found = nav_rows_.find(key);
    if (found == nav_rows_.end() || !found->second) return;
    NavBadge* badge = found->second->badge();
    if (text.empty()) {
        badge->hide();
        return;
    }
    badge->set(qstring(text), QColor(qstring(badge_fill(complete))));
    badge->show();
}

void Dashboard::refresh_nav_badges() {
    for (const auto& [key, entry] : pages_) {
        if (!entry.badge) continue;
        // The badge belongs to the frame: it still lands when the page changed meanwhile.
        ScopedValue<std::string> owned(job_owner_, key);
        bg_dashboard(entry.badge, [this, key = key](std::optional<std::optional<NavBadgeText>> badge) {
            // The outer optional is empty when the job gave no result, the inner one when the page
            // has no badge to give; the badge then stays as it was. Only an empty text hides it.
            if (badge && *badge) set_nav_badge(key, (*badge)->text, (*badge)->complete);
        });
    }
}

NavRow* Dashboard::nav_row(const std::string& key) const {
    auto found = nav_rows_.find(key);
    return found == nav_rows_.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------- preferences

void Dashboard::remember(const store::PrefChanges& changes) { prefs_.remember(changes); }

void Dashboard::remember_soon(const store::PrefChanges& changes) {
    prefs_.remember_soon(changes);
    prefs_timer_.start();  // restarts: one save 600 ms after the last change
}

void Dashboard::flush_prefs() {
    prefs_timer_.stop();
    prefs_.flush();
}

// ---------------------------------------------------------------- pages

std::string Dashboard::accent() const { return std::string(config::COLOR_ACCENT); }

GradientButton* Dashboard::update_button() const { return qobject_cast<GradientButton*>(update_button_); }

void Dashboard::set_heading(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
}

void Dashboard::close_app(std::chrono::milliseconds delay) {
    // window() is looked up when the timer fires, not when the close is asked for.
    QTimer::singleShot(delay, this, [this] { window()->close(); });
}

void Dashboard::stop_saving() {
    prefs_timer_.stop();
    prefs_.stop_saving();
}

// ---------------------------------------------------------------- closing

std::shared_ptr<void> Dashboard::hold_open(const std::string& what) {
    const std::uint64_t hold = ++next_hold_;
    holds_[hold] = what;
    // Let go of on the thread the work ends on; counted off on the UI thread.
    return std::shared_ptr<void>(nullptr, [dashboard = QPointer<Dashboard>(this), hold](void*) {
        QCoreApplication* loop = QCoreApplication::instance();
        if (!loop) return;
        QMetaObject::invokeMethod(
            loop, [dashboard, hold] { if (dashboard) dashboard->let_go(hold); }, Qt::QueuedConnection);
    });
}

// Takes one hold away and, once a close has been asked for, either closes or shows a remaining
// hold's text. With two holds out, the first release only changes the message and the second calls
// close().
void Dashboard::let_go(std::uint64_t hold) {
    holds_.erase(hold);
    if (!close_when_free_) return;
    if (!holds_.empty()) {
        show_closing_cover();
        return;
    }
    // The empty lambda keeps close_when_free_ set, so finish_before_closing() does not ask the
    // pool to stop again.
    auto close = std::exchange(close_when_free_, [] {});  // asked once; a later close finds nothing held
    close();
}

// False means nothing is held and the caller may close at once. True means the close is put off:
// the pool is asked to stop on the first request only, a later request replaces the function, and
// let_go() calls it after the last hold.
bool Dashboard::finish_before_closing(std::function<void()> close) {
    if (holds_.empty()) return false;
    if (!close_when_free_) pool_->request_stop();
    close_when_free_ = std::move(close);
    show_closing_cover();
    return true;
}

// Made on first use and then reused with a new text. holds_ must not be empty, since the message
// comes from its first entry; both callers check this.
void Dashboard::show_closing_cover() {
    if (!closing_cover_) {
        // Over everything, taking every press: nothing new starts while the work ends.
        closing_cover_ = new QWidget(this);
        closing_cover_->setObjectName("closingCover");
        closing_cover_->setAttribute(Qt::WA_StyledBackground);
        closing_cover_->setStyleSheet(QString("QWidget#closingCover { background: %1; }")
                                          .arg(qstring(mix_hex(config::COLOR_BG, config::COLOR_BG_PANEL, 0.5))));
        auto* column = new QVBoxLayout(closing_cover_);
        auto* line = text_label("", {.px = 14, .bold = true}, closing_cover_);
        line->setObjectName("closingMessage");
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line, 0, Qt::AlignCenter);
    }
    auto* line = closing_cover_->findChild<QLabel*>("closingMessage");
    line->setText(qstring(closing_text(holds_.begin()->second)));
    closing_cover_->setGeometry(rect());
    closing_cover_->raise();
    closing_cover_->show();
}

void Dashboard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (closing_cover_) closing_cover_->setGeometry(rect());
}

bool Dashboard::is_kept(const std::string& key) const {
    auto found = pages_.find(key);
    return found != pages_.end() && found->second.kept;
}

// The hook runs when open_feature() brings the page back from page_cache_, not when the page is
// first built. Setting another one replaces it.
void Dashboard::set_page_hook(const std::string& key, std::function<void()> hook) {
    page_hooks_[key] = std::move(hook);
}

// Makes the panel a page renderer fills, named after rendering_key_. While a page is being built
// it stays hidden in staged_panel_ for the caller to swap in; otherwise it shows at once.
// active_panel_ moves to it in both cases, which is why prebuild_page() has to put the old one
// back.
PagePanel* Dashboard::panel() {
    auto* page = new PagePanel(detail_);
    page->setProperty(PAGE_KEY_PROPERTY, QString::fromStdString(rendering_key_));
    detail_layout_->addWidget(page);
    active_panel_ = page;
    wheel_.reset();
    if (building_page_) {
        page->hide();
        staged_panel_ = page;
    } else {
        page->show();
    }
    return page;
}

void Dashboard::highlight_nav(const std::string& key) {
    // The first call sets every row; later ones touch just two. Clearing the old row before
    // setting the new one matters when the same key opens twice: the row goes off and on again and
    // ends up lit.
    if (nav_active_.empty()) {
        for (auto& [row_key, row] : nav_rows_) row->set_active(row_key == key);
    } else {
        if (NavRow* previous = nav_row(nav_active_)) previous->set_active(false);
        if (NavRow* next = nav_row(key)) next->set_active(true);
    }
    nav_active_ = key;
    if (NavRow* row = nav_row(key); row && nav_scroll_) nav_scroll_->ensureWidgetVisible(row, 0, 24);
}

// Builds the whole page at once and returns the error text instead of throwing. render goes before
// steps; when only steps exist, all slices run in a row, and an entry with neither gets an empty
// panel.
std::optional<std::string> Dashboard::run_renderer(const std::string& key) {
    auto found = pages_.find(key);
    ScopedValue<std::string> rendering(rendering_key_, key);
    try {
        if (found == pages_.end()) {
            panel();  // not built in this build: its title over an empty panel
        } else if (found->second.render) {
            found->second.render(*this);
        } else if (found->second.steps) {
            for (auto& slice : found->second.steps(*this)) slice();
        } else {
            panel();
        }
    } catch (...) {
        return exception_text(std::current_exception());
    }
    return std::nullopt;
}

// Switches the page area to key. A cached page is finished, made current and told through its
// hook; any other is built into a hidden staged panel. The outgoing pages are hidden only after
// that, so the area does not stand empty while the new one is built.
void Dashboard::open_feature(const std::string& key) {
    const FeatureMeta* meta = feature_meta(key);
    // Set first, so that a build-ahead timer firing from here on leaves this page alone.
    active_key_ = key;
    highlight_nav(key);
    if (key != "home") visited_.insert(key);
    set_heading(meta ? qstring(meta->title) : qstring(key), meta ? qstring(meta->subtitle) : QString());
    remember_soon(store::LAST_PAGE, key);

    std::set<PagePanel*> kept;
    for (auto& [cached_key, cached] : page_cache_) {
        if (cached) kept.insert(cached);
    }
    // Listed before the new page is built, so the new panel cannot be among those to delete;
    // cached panels are left out because they are reused.
    std::vector<QPointer<PagePanel>> outgoing;
    for (PagePanel* page : detail_->findChildren<PagePanel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!kept.count(page)) outgoing.emplace_back(page);
    }

    std::optional<std::string> error;
    PagePanel* showing = nullptr;
    if (auto found = page_cache_.find(key); found != page_cache_.end() && found->second) {
        // Opened while still being built ahead: the remaining slices run now, so the page is built
        // before its hook runs and it is shown.
        finish_prebuild(key);
        showing = found->second;
        active_panel_ = showing;
        wheel_.reset();
        if (auto hook = page_hooks_.find(key); hook != page_hooks_.end() && hook->second) {
            run_in_page(showing, hook->second);
        }
    } else {
        building_page_ = true;
        staged_panel_ = nullptr;
        error = run_renderer(key);
        building_page_ = false;
        showing = staged_panel_;
        staged_panel_ = nullptr;
        // A renderer that failed before taking its panel still leaves a page in place.
        if (!showing) {
            ScopedValue<std::string> rendering(rendering_key_, key);
            showing = panel();
        }
        // A page whose renderer failed is not cached, so opening it again tries anew.
        if (is_kept(key) && !error) page_cache_[key] = showing;
    }

    for (auto& page : outgoing) {
        if (page && page != showing) page->hide();
    }
    for (PagePanel* page : kept) {
        if (page != showing) page->hide();
    }
    active_panel_ = showing;
    showing->show();

    // Deleted later, not here: a button on the old page may have called this method, and its
    // handler must return before the page goes. QPointer skips pages deleted meanwhile.
    QTimer::singleShot(TEARDOWN_DELAY_MS, this, [outgoing, this] {
        for (const auto& page : outgoing) {
            if (page && page != active_panel_) delete page.data();
        }
    });
    if (error) report_error(key, *error);
    emit page_shown(QString::fromStdString(key));
}

void Dashboard::prebuild_page(const std::string& key) {
    auto entry = pages_.find(key);
    if (entry == pages_.end() || page_cache_.count(key) || key == active_key_ || page_building_.count(key)) return;

    // panel() will overwrite active_panel_, though the user still sees this page.
    QPointer<PagePanel> remembered = active_panel_;
    building_page_ = true;
    prebuilding_ = true;
    staged_panel_ = nullptr;
    std::deque<std::function<void()>> rest;
    std::optional<std::string> error;
    try {
        ScopedValue<std::string> rendering(rendering_key_, key);
        if (entry->second.steps) {
            auto slices = entry->second.steps(*this);
            rest.assign(slices.begin(), slices.end());
            // The first slice has to take the panel, because the check below gives up the page
            // when none is staged. The rest wait for timers: of four slices one runs now, the next
            // about 20 ms later, and the others follow 15 ms apart.
            if (!rest.empty()) {
                auto first = std::move(rest.front());
                rest.pop_front();
                first();
            }
        } else if (entry->second.render) {
            entry->second.render(*this);
        }
    } catch (...) {
        error = exception_text(std::current_exception());
    }
    building_page_ = false;
    prebuilding_ = false;
    QPointer<PagePanel> staged = staged_panel_;
    staged_panel_ = nullptr;
    active_panel_ = remembered;

    if (error) report_error(key, *error);
    if (!staged || error) {
        if (staged) staged->deleteLater();
        return;
    }
    staged->hide();
    // Cached whether or not the page is marked kept, so it survives page changes from now on.
    page_cache_[key] = staged;
    if (!rest.empty()) {
        page_building_[key] = std::move(rest);
        QTimer::singleShot(FIRST_SLICE_DELAY_MS, this, [this, key] { continue_prebuild(key); });
    }
}

// Runs one slice of a page built ahead and sets the timer for the next. A missing entry ends the
// chain: finish_prebuild() has already taken the rest.
void Dashboard::continue_prebuild(const std::string& key) {
    auto found = page_building_.find(key);
    if (found == page_building_.end()) return;
    if (found->second.empty()) {
        page_building_.erase(found);
        return;
    }
    auto slice = std::move(found->second.front());
    found->second.pop_front();
    PagePanel* page = page_cache_.count(key) ? page_cache_[key].data() : nullptr;
    std::optional<std::string> error;
    try {
        // The user may be on another page; this makes current_page() return the page being built
        // while the slice runs.
        ScopedValue<QPointer<PagePanel>> context(context_panel_, page);
        slice();
    } catch (...) {
        error = exception_text(std::current_exception());
    }
    // Looked up again, because the slice may have opened the page, and finish_prebuild() then
    // erased the entry the old iterator pointed to.
    found = page_building_.find(key);
    if (error || found == page_building_.end() || found->second.empty()) {
        // A page whose slice failed stays cached as far as it was built.
        if (found != page_building_.end()) page_building_.erase(found);
        if (error) report_error(key, *error);
        return;
    }
    QTimer::singleShot(SLICE_INTERVAL_MS, this, [this, key] { continue_prebuild(key); });
}

void Dashboard::finish_prebuild(const std::string& key) {
    auto found = page_building_.find(key);
    if (found == page_building_.end()) return;
    auto slices = std::move(found->second);
    // Erased before the slices run, so a timer still pending finds no entry and does not run them
    // twice.
    page_building_.erase(found);
    PagePanel* page = page_cache_.count(key) ? page_cache_[key].data() : nullptr;
    try {
        ScopedValue<QPointer<PagePanel>> context(context_panel_, page);
        for (auto& slice : slices) slice();
    } catch (...) {
        report_error(key, exception_text(std::current_exception()));
    }
}

void Dashboard::report_error(const std::string& key, const std::string& error) {
    qWarning("page %s failed: %s", key.c_str(), error.c_str());
    emit page_failed(QString::fromStdString(key), QString::fromStdString(error));
}

// True when no counted background call is out and no page is half built ahead. Timers of
// start_timers() that have not fired are not counted.
bool Dashboard::settled() const { return busy_->load() == 0 && page_building_.empty(); }

// ---------------------------------------------------------------- confirmation

void Dashboard::confirm_modal(const QString& title, const QString& message, std::function<void()> on_confirm,
                              std::function<void()> on_cancel) {
    shell::confirm_modal(this, title, message, std::move(on_confirm), std::move(on_cancel));
}

// ---------------------------------------------------------------- mouse wheel

bool Dashboard::eventFilter(QObject* watched, QEvent* event) {
    if (sidebar_edge_ && watched == sidebar_edge_->parent() && event->type() == QEvent::Resize) {
        auto* sidebar = static_cast<QWidget*>(watched);
        sidebar_edge_->setGeometry(sidebar->width() - 2, 0, 2, sidebar->height());
        sidebar_edge_->raise();
    }
    // Returning true from here swallows the turn, so the widget under the pointer does not see it.
    if (event->type() == QEvent::Wheel) return on_wheel(watched, static_cast<QWheelEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool Dashboard::on_wheel(QObject* watched, QWheelEvent* event) {
    if (!active_panel_ || !active_panel_->isVisible()) return false;
    int delta = event->angleDelta().y();
    if (delta == 0) return false;
    // Only turns over the page scroll it; a scrollable part of the page that can
    // still move keeps its own wheel.
    QObject* step = watched;
    for (int i = 0; step && i < WHEEL_PARENT_STEPS; ++i, step = step->parent()) {
        if (step == active_panel_) {
            active_panel_->scroll_units(wheel_.units(delta));
            return true;
        }
        // An inner area counts as scrollable when it has any range at all, even if it already
        // stands at its end; the page's own scroll area is passed over so the climb can reach the
        // panel.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(step);
            area && area != active_panel_->scroll_area() && area->verticalScrollBar()->maximum() > 0) {
            return false;
        }
    }
    // Reached for turns outside the page, such as over the sidebar, which are left to the widget
    // they were meant for.
    return false;
}

}  // namespace quarvel::shell
