#include "pages/debloat_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "pages/debloat_list.h"
#include "pages/flow_layout.h"
#include "pages/startup_apps_page.h"
#include "pages/tweak_widgets.h"
#include "platform/platform.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "shell/work_pool.h"
#include "store/preferences.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qstring;

namespace {

constexpr std::string_view NOT_WINDOWS = "App scanning and removal is only available on Windows.";
constexpr std::string_view LIST_NOTE =
    "Removing a desktop app runs its own uninstaller, which may briefly open its own window.";
constexpr std::string_view SCANNING = "Scanning installed apps...";
constexpr std::string_view SCAN_PROMPT = "Click 'Scan Apps' to discover installed applications";
constexpr std::string_view NO_MATCH = "No apps match your search.";
constexpr std::string_view SAFE_TEXT =
    "These pre-installed Windows apps are commonly considered bloat and are safe to remove.";
constexpr std::string_view SAFE_PROMPT = "Scan for apps first to see recommendations.";
constexpr std::string_view ALL_SAFE_REMOVED = "All safe-to-remove apps have already been removed!";
constexpr std::string_view DARK_ON_GREEN = "#0A2B1F";
constexpr std::string_view DARK_ON_AMBER = "#1A1A1A";
constexpr std::string_view DANGER_HOVER = "#D64545";
constexpr int SAFE_TEXT_WRAP = 640;

const FlatButtonStyle TOOLBAR_BUTTON{.height = 32, .radius = 8, .px = 12};

struct FilterChoice {
    DebloatFilter filter;
    const char* label;
};
constexpr FilterChoice FILTER_CHOICES[] = {
    {DebloatFilter::All, "All"}, {DebloatFilter::Windows, "Windows Apps"}, {DebloatFilter::Desktop, "Desktop Apps"}};

struct SortChoice {
    DebloatSort sort;
    const char* label;
};
constexpr SortChoice SORT_CHOICES[] = {{DebloatSort::Name, "Sort: Name"}, {DebloatSort::Size, "Sort: Size"}};

// One of the page's two big cards: its heading with a badge on top, its parts
// below in the column.
struct BadgedCard {
    shell::RoundedFrame* frame;
    QVBoxLayout* column;
};

BadgedCard badged_card(const char* title, const char* badge, std::string_view badge_text, std::string_view badge_fill,
                       QWidget* parent) {
    auto* frame = card_frame(12, config::COLOR_BORDER, parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(text_label(title, {.px = 14, .bold = true}, frame));
    QLabel* pill = pill_label({.px = 9, .radius = 6}, frame);
    paint_pill(pill, {badge, std::string(badge_text), std::string(badge_fill)}, {.px = 9, .radius = 6});
    heading->addWidget(pill, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    column->addLayout(heading);
    return {frame, column};
}

// A removal button in its own colours, bold, on the page's flat button.
QPushButton* removal_button(const char* text, const FlatButtonStyle& style, std::string_view fill,
                            std::string_view hover, std::string_view foreground, std::function<void()> command,
                            QWidget* parent) {
    auto* button = flat_button(text, style, std::move(command), parent);
    paint_flat_button(button,
                      {.text = text,
                       .bold = true,
                       .fill = std::string(fill),
                       .hover = std::string(hover),
                       .foreground = std::string(foreground)},
                      style);
    return button;
}

QLabel* stat_card(const char* label, std::string_view color, const char* caption, const char* name,
                  QWidget* parent, QHBoxLayout* row) {
    auto* card = card_frame(10, config::COLOR_BORDER, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(2);
    column->addWidget(text_label(label, {.px = 9, .bold = true, .color = color}, card));
    auto* number = text_label("0", {.px = 24, .bold = true}, card);
    number->setObjectName(name);
    column->addWidget(number);
    column->addWidget(text_label(caption, {.px = 9, .color = config::COLOR_TEXT_DIM}, card));
    row->addWidget(card, 1);
    return number;
}

}  // namespace

void add_debloating_page(shell::DashboardParts& parts) {
    parts.pages[DEBLOATING_PAGE] = {
        .render = [](PageHost& host) { host.state<DebloatPage>(DEBLOATING_PAGE).render(); },
        .make_state = [](PageHost& host) -> std::unique_ptr<shell::PageState> {
            return std::make_unique<DebloatPage>(&host);
        },
    };
}

DebloatPage::DebloatPage(PageHost* host) : host_(host) {
    // A word of another type reads as the default; one the page does not know, too.
    model_.filter = filter_from_key(host_->prefs().get(store::DEBLOAT_FILTER));
    model_.sort = sort_from_key(host_->prefs().get(store::DEBLOAT_SORT));
    // The queue outlives any one build of the page: its news comes back through
    // the dashboard, and the page's widgets are looked up then.
    // An uninstaller is never started while the application closes.
    queue_ = apps::RemovalQueue::create(
        log_to(*host_), [host](std::function<void()> job) { host->bg_dashboard(std::move(job), [](bool) {}); },
        apps::uninstall_app, [] { return shell::WorkPool::stop_requested(); });
    queue_->set_changed([this, back = host_->ui_after_dashboard()] { back([this] { refresh_removals(); }); });
}

DebloatPage::~DebloatPage() {
    queue_->set_changed({});
    queue_->stop();
}

// ---------------------------------------------------------------- building the page

void DebloatPage::render() {
    shell::PagePanel* page = host_->panel();
    QVBoxLayout* column = page->column();
    if (!platform::is_windows()) {
        column->addWidget(text_label(qstring(NOT_WINDOWS), {.px = 12, .color = config::COLOR_TEXT_DIM}, page->body()));
        return;
    }
    column->addWidget(build_stats(page->body()));
    column->addSpacing(4);
    column->addWidget(build_list_card(page->body()));
    column->addWidget(build_safe_card(page->body()));

    style_filters();
    render_list();
    refresh_stats();
    render_safe_section();
    refresh_removals();
}

QWidget* DebloatPage::build_stats(QWidget* parent) {
    auto* stats = new QWidget(parent);
    auto* row = new QHBoxLayout(stats);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    installed_ = stat_card("INSTALLED APPS", config::COLOR_TEXT_DIM, "Apps detected on system", "stat:installed",
                           stats, row);
    safe_ = stat_card("SAFE TO REMOVE", config::COLOR_SUCCESS, "Bloatware apps found", "stat:safe", stats, row);
    const std::string accent = host_->accent();
    selected_ = stat_card("SELECTED", accent, "Apps marked for removal", "stat:selected", stats, row);
    return stats;
}

QWidget* DebloatPage::build_list_card(QWidget* parent) {
    const auto [card, column] = badged_card("All Installed Apps", "ADVANCED", DARK_ON_AMBER, config::COLOR_WARNING, parent);
    column->addWidget(text_label(qstring(LIST_NOTE), {.px = 10, .color = config::COLOR_TEXT_DIM}, card));

    // Wraps in a narrow window rather than pushing the page wider than its panel.
    auto* toolbar = new FlowLayout(8);
    scan_ = new shell::GradientButton(
        model_.scanning ? "Scanning..." : "Scan Apps",
        {.height = 32, .corner_radius = 8, .command = [this] { start_scan(); }}, card);
    scan_->setObjectName("scan_apps");
    scan_->setEnabled(!model_.scanning);
    toolbar->addWidget(scan_);
    filters_.clear();
    for (const FilterChoice& choice : FILTER_CHOICES) {
        auto* button = flat_button(choice.label, TOOLBAR_BUTTON, [this, filter = choice.filter] { set_filter(filter); },
                                   card);
        button->setObjectName(qstring(std::string("filter:") + std::string(filter_key(choice.filter))));
        filters_[choice.filter] = button;
        toolbar->addWidget(button);
    }
    auto* startup = flat_button("Startup Apps", TOOLBAR_BUTTON,
                                [this] { host_->open_feature(STARTUP_APPS_PAGE); }, card);
    startup->setObjectName("open_startup_apps");
    paint_flat_button(startup, filter_tab_look("Startup Apps", false, host_->accent()), TOOLBAR_BUTTON);
    toolbar->addWidget(startup);

    sort_ = new QComboBox(card);
    sort_->setObjectName("debloat_sort");
    sort_->setFixedSize(120, 32);
    sort_->setFont(shell::theme_font(11));
    sort_->setStyleSheet(QString("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                                 "padding: 0 10px; }")
                             .arg(qstring(config::COLOR_BG_PANEL), qstring(config::COLOR_TEXT),
                                  qstring(config::COLOR_BORDER)));
    for (const SortChoice& choice : SORT_CHOICES) sort_->addItem(choice.label);
    sort_->setCurrentIndex(model_.sort == DebloatSort::Size ? 1 : 0);
    QObject::connect(sort_, &QComboBox::activated, sort_,
                     [this](int index) { set_sort(index == 1 ? DebloatSort::Size : DebloatSort::Name); });
    toolbar->addWidget(sort_);
    auto* remove_selected = removal_button("Remove Selected", TOOLBAR_BUTTON, config::COLOR_DANGER, DANGER_HOVER,
                                           config::COLOR_TEXT, [this] { confirm_remove_selected(); }, card);
    remove_selected->setObjectName("remove_selected");
    toolbar->addWidget(remove_selected);
    column->addLayout(toolbar);

    progress_ = text_label("", {.px = 10, .bold = true, .color = host_->accent()}, card);
    progress_->setObjectName("removal_progress");
    column->addWidget(progress_);

    auto* search_row = new QHBoxLayout;
    search_row->setSpacing(12);
    search_ = new QLineEdit(card);
    search_->setObjectName("debloat_search");
    search_->setPlaceholderText("Search apps...");
    search_->setFixedHeight(34);
    search_->setFont(shell::theme_font(12));
    search_->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                                   "padding: 0 12px; }")
                               .arg(qstring(config::COLOR_BG_PANEL), qstring(config::COLOR_TEXT),
                                    qstring(config::COLOR_BORDER)));
    search_->setText(qstring(model_.search));
    QObject::connect(search_, &QLineEdit::textEdited, search_,
                     [this](const QString& text) { set_search(text.toStdString()); });
    search_row->addWidget(search_, 1);
    found_ = text_label("", {.px = 10, .color = config::COLOR_TEXT_DIM}, card);
    found_->setObjectName("debloat_found");
    search_row->addWidget(found_);
    column->addLayout(search_row);

    select_all_ = new QCheckBox("Select All", card);
    select_all_->setObjectName("select_all");
    select_all_->setFont(shell::theme_font(11));
    select_all_->setStyleSheet(QString("QCheckBox { color: %1; }").arg(qstring(config::COLOR_TEXT_DIM)));
    QObject::connect(select_all_, &QCheckBox::clicked, select_all_, [this](bool ticked) { toggle_select_all(ticked); });
    column->addWidget(select_all_);

    list_note_ = text_label("", {.px = 12, .color = config::COLOR_TEXT_DIM}, card);
    list_note_->setObjectName("debloat_list_note");
    column->addWidget(list_note_);
    auto* rows = new AppListModel([this](const InstalledApp& app) { return row_state(app); }, nullptr);
    list_ = new AppListView(rows,
                            {.tick = [this](const InstalledApp& app, bool selected) { tick(app, selected); },
                             .remove = [this](const InstalledApp& app) { confirm_remove(app); }},
                            card);
    list_->setObjectName("debloat_list");
    column->addWidget(list_);
    return card;
}

QWidget* DebloatPage::build_safe_card(QWidget* parent) {
    const auto [card, column] = badged_card("Safe to Remove", "RECOMMENDED", DARK_ON_GREEN, config::COLOR_SUCCESS, parent);
    add_paragraph(column, paragraph(qstring(SAFE_TEXT), {.px = 11, .color = config::COLOR_TEXT_DIM}, SAFE_TEXT_WRAP,
                                    card));
    safe_rows_ = new QWidget(card);
    auto* rows = new QVBoxLayout(safe_rows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    column->addWidget(safe_rows_);
    const FlatButtonStyle style{.height = 36, .radius = 8, .px = 12};
    remove_all_safe_ = removal_button("Remove All Safe Apps", style, config::COLOR_SUCCESS, config::COLOR_SUCCESS,
                                      DARK_ON_GREEN, [this] { confirm_remove_all_safe(); }, card);
    remove_all_safe_->setObjectName("remove_all_safe");
    column->addWidget(remove_all_safe_, 0, Qt::AlignLeft);
    return card;
}

// ---------------------------------------------------------------- the three dynamic parts

void DebloatPage::style_filters() {
    for (const FilterChoice& choice : FILTER_CHOICES) {
        const auto found = filters_.find(choice.filter);
        if (found == filters_.end() || !found->second) continue;
        paint_flat_button(found->second, filter_tab_look(choice.label, choice.filter == model_.filter, host_->accent()),
                          TOOLBAR_BUTTON);
    }
}

void DebloatPage::refresh_stats() {
    if (!installed_ || !safe_ || !selected_) return;
    const DebloatStats stats = model_.stats();
    installed_->setText(QString::number(stats.installed));
    safe_->setText(QString::number(stats.safe));
    selected_->setText(QString::number(stats.selected));
    if (found_) found_->setText(qstring(model_.found_line()));
}

void DebloatPage::render_list() {
    if (!list_ || !list_note_ || !found_) return;
    std::vector<std::size_t> rows;
    if (model_.scanning) {
        list_note_->setText(qstring(SCANNING));
    } else if (model_.apps().empty()) {
        list_note_->setText(qstring(SCAN_PROMPT));
    } else {
        rows = model_.visible();
        list_note_->setText(rows.empty() ? qstring(NO_MATCH) : QString());
    }
    list_note_->setVisible(!list_note_->text().isEmpty());
    found_->setText(qstring(model_.found_line()));
    list_->rows()->set_rows(&model_.apps(), std::move(rows));
    list_->fit_rows();
}

void DebloatPage::render_safe_section() {
    if (!safe_rows_ || !remove_all_safe_) return;
    for (QWidget* old : safe_rows_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
    auto* rows = static_cast<QVBoxLayout*>(safe_rows_->layout());
    const std::vector<InstalledApp> safe = model_.safe_apps();
    if (!model_.scanned() || safe.empty()) {
        auto* note = model_.scanned()
                         ? text_label(qstring(ALL_SAFE_REMOVED), {.px = 12, .bold = true, .color = config::COLOR_SUCCESS},
                                      safe_rows_)
                         : text_label(qstring(SAFE_PROMPT), {.px = 11, .color = config::COLOR_TEXT_DIM}, safe_rows_);
        note->setObjectName("safe_note");
        rows->addWidget(note);
        remove_all_safe_->setEnabled(false);
        return;
    }
    for (const InstalledApp& app : safe) {
        auto* row = new shell::RoundedFrame(shell::qcolor(config::COLOR_BG_PANEL), Qt::transparent, 8, safe_rows_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->addWidget(text_label(qstring(app.name), {.px = 11, .bold = true}, row));
        line->addStretch(1);
        const std::string detail = safe_row_detail(app);
        if (!detail.empty()) line->addWidget(text_label(qstring(detail), {.px = 9, .color = config::COLOR_TEXT_DIM}, row));
        rows->addWidget(row);
    }
    remove_all_safe_->setEnabled(!model_.bulk_safe_apps().empty());
}

AppRowState DebloatPage::row_state(const InstalledApp& app) const {
    AppRowState state{.selected = model_.selected(app.id), .busy = queue_->busy(app.id)};
    if (state.busy) {
        const auto progress = queue_->progress();
        const bool running = progress && progress->id == app.id;
        state.status = {running ? "Removing..." : "Queued", std::string(config::COLOR_TEXT_DIM)};
    } else if (const auto failure = failures_.find(app.id); failure != failures_.end()) {
        state.status = {failure->second, std::string(config::COLOR_DANGER)};
    }
    return state;
}

void DebloatPage::refresh_removals() {
    if (progress_) {
        const auto progress = queue_->progress();
        progress_->setText(progress ? qstring(removal_progress_text(*progress)) : QString());
        progress_->setVisible(progress.has_value());
    }
    if (list_) list_->rows()->refresh_states();
}

// ---------------------------------------------------------------- what the user does

void DebloatPage::start_scan() {
    if (model_.scanning) return;
    model_.scanning = true;
    if (scan_) {
        scan_->set_text("Scanning...");
        scan_->setEnabled(false);
    }
    render_list();
    // The scan's answer comes back while the dashboard lives; it counts only if the
    // user is still on (or back on) the page.
    host_->bg_dashboard([] { return apps::scan_installed_apps(); },
                        [this](std::optional<std::vector<InstalledApp>> found) {
                            model_.scanning = false;
                            if (scan_) {
                                scan_->set_text("Scan Apps");
                                scan_->setEnabled(true);
                            }
                            if (host_->active_key() != DEBLOATING_PAGE) return;
                            model_.set_apps(found ? std::move(*found) : std::vector<InstalledApp>{});
                            failures_.clear();
                            if (select_all_) select_all_->setChecked(false);
                            refresh_stats();
                            render_list();
                            render_safe_section();
                        });
}

void DebloatPage::set_filter(DebloatFilter filter) {
    model_.filter = filter;
    host_->remember_soon(store::DEBLOAT_FILTER, std::string(filter_key(filter)));
    style_filters();
    render_list();
}

void DebloatPage::set_sort(DebloatSort sort) {
    model_.sort = sort;
    host_->remember_soon(store::DEBLOAT_SORT, std::string(sort_key(sort)));
    if (sort_) sort_->setCurrentIndex(sort == DebloatSort::Size ? 1 : 0);
    render_list();
}

void DebloatPage::set_search(const std::string& text) {
    model_.search = text;
    render_list();
}

void DebloatPage::tick(const InstalledApp& app, bool selected) {
    model_.set_selected(app.id, selected);
    refresh_stats();
    if (list_) list_->rows()->refresh_states();
}

void DebloatPage::toggle_select_all(bool ticked) {
    model_.select_visible(ticked);
    refresh_stats();
    render_list();
}

void DebloatPage::confirm_remove(const InstalledApp& app) {
    if (queue_->busy(app.id)) return;
    const DebloatConfirmation question = confirm_remove_one(app, platform::is_running_as_admin());
    host_->confirm_modal(qstring(question.title), qstring(question.message), [this, app] { remove({app}); });
}

void DebloatPage::confirm_remove_selected() {
    const std::vector<InstalledApp> chosen = model_.selected_apps();
    if (chosen.empty()) return;
    const DebloatConfirmation question = pages::confirm_remove_selected(chosen, platform::is_running_as_admin());
    host_->confirm_modal(qstring(question.title), qstring(question.message), [this, chosen] { remove(chosen); });
}

void DebloatPage::confirm_remove_all_safe() {
    const std::vector<InstalledApp> safe = model_.bulk_safe_apps();
    if (safe.empty()) return;
    const DebloatConfirmation question = pages::confirm_remove_all_safe(safe);
    host_->confirm_modal(qstring(question.title), qstring(question.message), [this, safe] { remove(safe); });
}

void DebloatPage::remove(const std::vector<InstalledApp>& apps) {
    for (const InstalledApp& app : apps) failures_.erase(app.id);
    const bool single = apps.size() == 1;
    queue_->enqueue(apps, [this, single, back = host_->ui_after_dashboard()](const auto& outcomes) {
        back([this, single, outcomes] {
            // A batch reports its failures in the activity log only; a row its own.
            if (single) {
                for (const auto& outcome : outcomes) {
                    if (!outcome.result.ok) failures_[outcome.app.id] = outcome.result.message;
                }
            }
            on_removed(outcomes);
        });
    });
    refresh_removals();
}

void DebloatPage::on_removed(const std::vector<apps::RemovalQueue::Outcome>& outcomes) {
    model_.forget_removed(outcomes);
    if (host_->active_key() != DEBLOATING_PAGE) return;
    refresh_stats();
    render_list();
    render_safe_section();
}

}  // namespace quarvel::pages
