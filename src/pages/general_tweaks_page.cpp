#include "pages/general_tweaks_page.h"

#include <chrono>
#include <optional>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/batch_restore.h"
#include "pages/flow_layout.h"
#include "pages/what_changes.h"
#include "shell/page_host.h"
#include "shell/gradient_widgets.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "tweaks/batch_restore_point.h"
#include "tweaks/record_keys.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qcolor;
using shell::qstring;

namespace {

constexpr int CARD_HEIGHT = 228;
constexpr int CARD_GAP = 12;
constexpr int CHUNK_INTERVAL_MS = 16;
constexpr int MAX_COLUMNS = 3;
constexpr int TITLE_WRAP = 190;
constexpr int DESCRIPTION_WRAP = 268;
constexpr int STATUS_WRAP = 250;
const FlatButtonStyle CARD_BUTTON{.height = 30, .radius = 8, .px = 12};
const FlatButtonStyle TAB_BUTTON{.height = 30, .radius = 8, .px = 12};

int window_width(const PageHost& host) {
    const QWidget* window = host.dialog_parent()->window();
    return window->isVisible() ? window->width() : 1;
}

shell::NavBadgeText tweak_count_badge(int applied, int total) {
    const shell::BadgeLook look = shell::count_badge(applied, total);
    return {look.text, look.complete};
}

}  // namespace

void add_general_tweaks_page(shell::DashboardParts& parts) {
    using std::chrono::milliseconds;
    auto known = std::make_shared<KnownTweakStates>();
    const std::string key(GENERAL_TWEAKS_PAGE);
    parts.pages[key] = {
        .render = [key](PageHost& host) { host.state<GeneralTweaksPage>(key).render(); },
        .make_state = [known](PageHost& host) -> std::unique_ptr<shell::PageState> {
            return std::make_unique<GeneralTweaksPage>(&host, known);
        },
        .kept = true,
        .build_ahead = milliseconds(700),
        .badge = [known]() -> std::optional<shell::NavBadgeText> {
            return tweak_count_badge(tweaks::count_active_tweaks(tweaks::GENERAL_TWEAKS, *known),
                                     static_cast<int>(tweaks::GENERAL_TWEAKS.size()));
        },
        .startup = {{milliseconds(1500),
                     [key](PageHost& host) { host.state<GeneralTweaksPage>(key).refresh_slow_tweaks(true); }}},
    };
}

GeneralTweaksPage::GeneralTweaksPage(PageHost* host, std::shared_ptr<KnownTweakStates> known)
    : host_(host), model_(tweaks::GENERAL_TWEAKS, std::move(known)) {
    if (host_ == nullptr) return;
    model_.set_filter(host_->prefs().get(store::TWEAKS_FILTER));
}

// ---------------------------------------------------------------- building the page

void GeneralTweaksPage::render() {
    shell::PagePanel* page = host_->panel();
    QVBoxLayout* column = page->column();
    column->addWidget(build_toolbar());

    search_ = text_entry(config::COLOR_BG_CARD, page->body());
    search_->setPlaceholderText("Search...");
    search_->setText(qstring(model_.search()));
    QObject::connect(search_, &QLineEdit::textEdited, search_,
                     [this](const QString& text) { set_search(text.toStdString()); });
    column->addWidget(search_);

    grid_host_ = new QWidget(page->body());
    grid_ = new QGridLayout(grid_host_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(CARD_GAP);
    grid_->setAlignment(Qt::AlignTop);
    empty_ = new QWidget(grid_host_);
    auto* empty_line = new QVBoxLayout(empty_);
    empty_line->setContentsMargins(0, 30, 0, 30);
    empty_line->addWidget(text_label(qstring(NO_MATCHING_TWEAKS), {.px = 12, .color = config::COLOR_TEXT_DIM}, empty_));
    empty_->hide();
    column->addWidget(grid_host_);

    cards_.clear();
    model_.reset_cards();
    model_.set_columns(tweak_grid_columns(window_width(*host_)));
    for (int c = 0; c < MAX_COLUMNS; ++c) grid_->setColumnStretch(c, c < model_.columns() ? 1 : 0);

    style_tabs();
    lay_out_grid();
    refresh_slow_tweaks(false);
    host_->set_page_hook(std::string(GENERAL_TWEAKS_PAGE), [this] { sync_cards(); });
}

QWidget* GeneralTweaksPage::build_toolbar() {
    auto* toolbar = card_frame(12, config::COLOR_BORDER);
    auto* rows = new QVBoxLayout(toolbar);
    rows->setContentsMargins(16, 14, 16, 14);
    rows->setSpacing(12);

    auto* tab_row = new FlowLayout(6);
    tabs_.clear();
    for (const auto& tab : tweak_tabs()) {
        auto* button = flat_button(qstring(tab.label), TAB_BUTTON, [this, filter = tab.filter] { set_filter(filter); },
                                   toolbar);
        button->setFixedWidth(tweak_tab_width(tab.label));
        button->setObjectName(qstring("tab:" + tab.filter));
        tabs_[tab.filter] = button;
        tab_row->addWidget(button);
    }
    rows->addLayout(tab_row);

    auto* count_row = new QHBoxLayout;
    count_row->setSpacing(0);
    count_ = text_label("0", {.px = 13, .bold = true, .color = config::COLOR_SUCCESS}, toolbar);
    count_->setObjectName("tweak_count");
    count_tail_ = text_label(qstring(model_.count_tail()), {.px = 11, .color = config::COLOR_TEXT_DIM}, toolbar);
    count_row->addWidget(count_, 0, Qt::AlignVCenter);
    count_row->addWidget(count_tail_, 0, Qt::AlignVCenter);
    count_reset_ = text_label({}, {.px = 11, .color = config::COLOR_WARNING}, toolbar);
    count_reset_->setObjectName("tweak_reset_count");
    count_reset_->setContentsMargins(8, 0, 0, 0);
    count_reset_->hide();
    count_row->addWidget(count_reset_, 0, Qt::AlignVCenter);
    count_row->addStretch(1);
    batch_status_ = text_label(qstring(tweaks::MAKING_RESTORE_POINT), {.px = 11, .color = config::COLOR_TEXT_DIM},
                               toolbar);
    batch_status_->setObjectName("tweak_batch_status");
    batch_status_->hide();
    count_row->addWidget(batch_status_, 0, Qt::AlignVCenter);
    count_row->addSpacing(12);
    auto* apply_all = new shell::GradientButton(
        "Apply All",
        {.width = 104, .height = 32, .corner_radius = 8, .command = [this] { on_batch(TweakAction::apply); }}, toolbar);
    apply_all->setObjectName("apply_all");
    apply_all_ = apply_all;
    count_row->addWidget(apply_all);
    count_row->addSpacing(8);
    auto* revert_all = outline_button("Revert All", {104, 32}, 12, config::COLOR_BG_PANEL,
                                      [this] { on_batch(TweakAction::revert); }, toolbar);
    revert_all->setObjectName("revert_all");
    count_row->addWidget(revert_all);
    rows->addLayout(count_row);
    return toolbar;
}

void GeneralTweaksPage::style_tabs() {
    for (const auto& tab : tweak_tabs()) {
        auto found = tabs_.find(tab.filter);
        if (found == tabs_.end() || !found->second) continue;
        paint_flat_button(found->second, filter_tab_look(tab.label, tab.filter == model_.filter(), host_->accent()),
                          TAB_BUTTON);
    }
}

// ---------------------------------------------------------------- filter, search, grid

void GeneralTweaksPage::set_filter(const std::string& filter) {
    model_.set_filter(filter);
    host_->remember_soon(store::TWEAKS_FILTER, filter);
    style_tabs();
    lay_out_grid();
}

void GeneralTweaksPage::set_search(const std::string& text) {
    model_.set_search(text);
    lay_out_grid();
}

void GeneralTweaksPage::lay_out_grid() {
    if (!grid_host_) return;
    update_counts();
    model_.lay_out();
    for (auto& [key, card] : cards_) {
        if (!card.frame) continue;
        grid_->removeWidget(card.frame);
        card.frame->hide();
    }
    for (const auto& place : model_.places()) {
        if (const auto* tweak = model_.find(place.key)) place_card(*tweak);
    }
    grid_->removeWidget(empty_);
    if (model_.places().empty()) {
        grid_->addWidget(empty_, 0, 0, 1, model_.columns());
        empty_->show();
    } else {
        empty_->hide();
    }
    if (!model_.queue_empty() && !model_.build_running()) {
        const bool prebuilding = host_->prebuilding();
        build_cards_chunk(model_.build_token(),
                          model_.first_chunk(prebuilding, host_->building_page() && !prebuilding));
    }
}

void GeneralTweaksPage::place_card(const GeneralTweak& tweak) {
    auto card = cards_.find(tweak.key);
    if (card == cards_.end() || !card->second.frame) return;
    for (const auto& place : model_.places()) {
        if (place.key != tweak.key) continue;
        grid_->addWidget(card->second.frame, place.row, place.column);
        card->second.frame->show();
        return;
    }
}

// ---------------------------------------------------------------- cards

void GeneralTweaksPage::build_cards_chunk(int token, int count) {
    if (token != model_.build_token() || !grid_host_) {
        model_.set_build_running(false);
        return;
    }
    for (const auto* tweak : model_.take_chunk(count)) build_card(*tweak);
    if (model_.queue_empty()) {
        model_.set_build_running(false);
        return;
    }
    model_.set_build_running(true);
    QTimer::singleShot(CHUNK_INTERVAL_MS, grid_host_, [this, token] { build_cards_chunk(token, 1); });
}

void GeneralTweaksPage::flush_build_queue() {
    for (const auto* tweak : model_.take_first_screen()) build_card(*tweak);
}

void GeneralTweaksPage::build_card(const GeneralTweak& tweak) {
    auto* frame = card_frame(12, config::COLOR_BORDER, grid_host_);
    frame->setObjectName(qstring("tweak_card:" + tweak.key));
    frame->setFixedHeight(CARD_HEIGHT);
    frame->hide();
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(16, 13, 16, 13);
    box->setSpacing(6);

    if (tweak.high_risk) {
        box->addWidget(
            text_label("\xE2\x9A\xA0 HIGH-RISK TWEAK", {.px = 9, .bold = true, .color = config::COLOR_DANGER}, frame));
    }
    Card card{frame, {.pill_style = {.px = 9, .radius = 6}, .button_style = CARD_BUTTON}};

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // The card's texts wrap at their own widths, however wide a column grows.
    auto* title = paragraph(qstring(tweak.title), {.px = 13, .bold = true}, TITLE_WRAP, frame);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    header->addWidget(title, 1, Qt::AlignLeft | Qt::AlignTop);
    card.toggle.pill = pill_label(card.toggle.pill_style, frame);
    header->addWidget(card.toggle.pill, 0, Qt::AlignRight | Qt::AlignTop);
    box->addLayout(header);

    auto* description =
        paragraph(qstring(tweak.description), {.px = 10, .color = config::COLOR_TEXT_DIM}, DESCRIPTION_WRAP, frame);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    description->setToolTip(qstring(tweak.description));
    box->addWidget(description, 1, Qt::AlignLeft);  // and the free height

    auto* tag = pill_label({.px = 9, .radius = 6}, frame);
    const std::string_view colour = tweaks::tweak_category_color(tweak.category);
    paint_pill(tag, {tweak.category, std::string(colour.empty() ? config::COLOR_ACCENT : colour),
                     std::string(config::COLOR_BG_PANEL)},
               {.px = 9, .radius = 6});
    auto* tag_line = new QHBoxLayout;
    tag_line->addWidget(tag, 0, Qt::AlignLeft | Qt::AlignVCenter);
    tag_line->addStretch(1);
    add_what_changes(tag_line, tweaks::tweak_record_key(tweak.key), frame);
    box->addLayout(tag_line);

    card.toggle.status = paragraph({}, {.px = 9, .color = config::COLOR_TEXT_DIM}, STATUS_WRAP, frame);
    add_paragraph(box, card.toggle.status);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    const std::string key = tweak.key;
    card.toggle.apply = flat_button(
        "Apply", CARD_BUTTON, [this, key] { on_card_action(key, TweakAction::apply); }, frame);
    card.toggle.revert =
        flat_button("Revert", CARD_BUTTON, [this, key] { on_card_action(key, TweakAction::revert); }, frame);
    card.toggle.apply->setObjectName(qstring("apply:" + key));
    card.toggle.revert->setObjectName(qstring("revert:" + key));
    buttons->addWidget(card.toggle.apply, 1);
    buttons->addWidget(card.toggle.revert, 1);
    box->addLayout(buttons);

    cards_[key] = std::move(card);
    paint_card(tweak, true);
    place_card(tweak);
}

void GeneralTweaksPage::paint_card(const GeneralTweak& tweak, bool force) {
    auto card = cards_.find(tweak.key);
    if (card == cards_.end() || !card->second.frame) return;
    const auto state = model_.repaint(tweak, force);
    if (!state) return;
    const TweakCardLook look = tweak_card_look(tweak, *state, host_->accent());
    card->second.frame->set_border(qcolor(std::string_view(look.border)));
    card->second.toggle.paint(look.toggle);
}

void GeneralTweaksPage::sync_cards() {
    flush_build_queue();
    for (const auto& tweak : model_.catalog()) paint_card(tweak, false);
    update_counts();
    refresh_slow_tweaks(false);
}

void GeneralTweaksPage::update_counts() {
    const int applied = model_.applied_count();
    if (count_) count_->setText(QString::number(applied));
    if (count_tail_) count_tail_->setText(qstring(model_.count_tail()));
    if (count_reset_) {
        const std::string reset = GeneralTweaksModel::reset_text(model_.reset_count());
        count_reset_->setText(qstring(reset));
        count_reset_->setVisible(!reset.empty());
    }
    const shell::NavBadgeText badge = tweak_count_badge(applied, model_.total());
    host_->set_nav_badge(std::string(GENERAL_TWEAKS_PAGE), badge.text, badge.complete);
}

// ---------------------------------------------------------------- actions

void GeneralTweaksPage::on_card_action(const std::string& key, TweakAction action) {
    const GeneralTweak* tweak = model_.find(key);
    if (tweak == nullptr) return;
    auto start = [this, tweak, action] { run_card_action(*tweak, action); };
    if (auto ask = GeneralTweaksModel::confirmation(*tweak, action)) {
        host_->confirm_modal(qstring(ask->title), qstring(ask->message), start);
    } else {
        start();
    }
}

void GeneralTweaksPage::run_card_action(const GeneralTweak& tweak, TweakAction action) {
    auto card = cards_.find(tweak.key);
    if (card == cards_.end()) return;
    card->second.toggle.set_working();
    host_->bg(
        [&tweak, action, log = log_to(*host_)] { return tweaks::run_tweak_action(tweak, action, log); },
        [this, &tweak, action](std::optional<Result> result) {
            // Work that threw reports no message; its card is usable again.
            const auto after = model_.finish_action(tweak, action, result.value_or(Result{}));
            if (after.repaint) {
                paint_card(tweak, true);
                update_counts();
                return;
            }
            auto card = cards_.find(tweak.key);
            if (card == cards_.end() || !card->second.toggle.alive()) return;
            card->second.toggle.enable(after.apply_enabled, after.revert_enabled);
            show_status(card->second.toggle.status, after.status);
        });
}

void GeneralTweaksPage::on_batch(TweakAction action) {
    BatchPlan plan = model_.plan_batch(action);
    if (plan.tweaks.empty()) return;
    const Confirmation ask = plan.confirmation;
    host_->confirm_modal(qstring(ask.title), qstring(ask.message), [this, plan = std::move(plan), name = ask.title] {
        if (plan.action == TweakAction::revert) {
            run_batch(plan);
            return;
        }
        run_after_restore_point(*host_, {.name = name,
                                         .show_making = [this](bool making) { show_making_restore_point(making); },
                                         .run = [this, plan] { run_batch(plan); }});
    });
}

void GeneralTweaksPage::show_making_restore_point(bool making) {
    if (batch_status_) batch_status_->setVisible(making);
    if (apply_all_) apply_all_->setEnabled(!making);
}

void GeneralTweaksPage::run_batch(const BatchPlan& plan) {
    host_->bg_dashboard(
        [plan, log = log_to(*host_)] { return tweaks::run_tweak_batch(plan.tweaks, plan.action, log); },
        [this, action = plan.action](std::optional<std::vector<std::string>> succeeded) {
            if (!succeeded) return;
            for (const auto* tweak : model_.finish_batch(action, *succeeded)) paint_card(*tweak, false);
            update_counts();
        });
}

void GeneralTweaksPage::refresh_slow_tweaks(bool force) {
    if (!model_.begin_refresh(force)) return;
    // The result belongs to the kept page, not to the page on screen when the
    // refresh began (the start-up refresh runs while Home is shown).
    host_->bg_dashboard(
        [slow = model_.slow_tweaks()] { return GeneralTweaksModel::check_slow_tweaks(slow); },
        [this](std::optional<std::map<std::string, bool>> answers) {
            const auto changed = model_.finish_refresh(answers);
            if (changed.empty()) return;
            for (const auto* tweak : changed) paint_card(*tweak, false);
            // The badge follows from here, on this thread, in order with the page's
            // own count (a background recount could land after a newer one).
            update_counts();
        });
}

}  // namespace quarvel::pages
