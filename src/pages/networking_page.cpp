#include "pages/networking_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/tweak_widgets.h"
#include "pages/what_changes.h"
#include "platform/platform.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "shell/toggle_switch.h"
#include "tweaks/record_keys.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qstring;

namespace {

using namespace std::chrono_literals;

constexpr int CARD_GAP = 12;
constexpr int ROW_TEXT_WIDTH = 620;
constexpr int ADAPTER_WRAP = 220;
constexpr int TRAFFIC_INTERVAL_MS = 1000;
constexpr int TOOL_BUTTON_WIDTH = 110;
constexpr int BUTTON_HEIGHT = 32;
constexpr const char* PINGING = "Pinging...";
constexpr const char* TEST_PING = "Test Ping";
constexpr const char* NO_READING = "\xE2\x80\x94";  // an em dash

const TextStyle CARD_TITLE{.px = 13, .bold = true};
const TextStyle DIM_10{.px = 10, .color = config::COLOR_TEXT_DIM};
const TextStyle RESULT_LINE{.px = 9, .color = config::COLOR_TEXT_DIM};
const FlatButtonStyle REAPPLY_BUTTON{.height = 28, .radius = 8, .px = 11};

QPushButton* page_button(const QString& text, QSize size, std::function<void()> on_click, QWidget* parent) {
    return outline_button(text, size, 11, config::COLOR_BG_CARD_HOVER, std::move(on_click), parent);
}

// A row of the lower part: a card with the text column on the left and its control
// on the right.
struct Row {
    QWidget* card;
    QVBoxLayout* text;
    QHBoxLayout* line;
    QLabel* result;
};

Row row_card(const std::string& title, const std::string& description, const QString& name, QWidget* parent) {
    auto* card = card_frame(10, "transparent", parent);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(16);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    line->addLayout(text, 1);
    text->addWidget(text_label(qstring(title), {.px = 12, .bold = true}, card));
    add_paragraph(text, paragraph(qstring(description), DIM_10, ROW_TEXT_WIDTH, card));
    QLabel* result = paragraph({}, RESULT_LINE, ROW_TEXT_WIDTH, card);
    result->setObjectName(name);
    result->hide();
    add_paragraph(text, result);
    return {card, text, line, result};
}

// A dot of the traffic card's legend and its word.
QWidget* legend(std::string_view color, const QString& word, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(text_label("\xE2\x97\x8F", {.px = 10, .color = color}, holder));
    line->addWidget(text_label(word, DIM_10, holder));
    line->addStretch(1);
    return holder;
}

}  // namespace

void add_networking_page(shell::DashboardParts& parts) {
    const std::string key(NETWORKING_PAGE);
    parts.pages[key] = {
        .steps = [key](PageHost& host) { return host.state<NetworkingPage>(key).steps(); },
        .make_state = [](PageHost& host) -> std::unique_ptr<shell::PageState> {
            return std::make_unique<NetworkingPage>(host);
        },
        .kept = true,
        .build_ahead = 1600ms,
        .startup = {{3000ms, [key](PageHost& host) { host.state<NetworkingPage>(key).refresh_network_states(true); }}},
    };
}

// ---------------------------------------------------------------- the slices

shell::PageSlices NetworkingPage::steps() {
    shell::PageSlices slices{
        [this] {
            column_ = host_.panel()->column();
            switches_.clear();
            results_.clear();
            reapply_.clear();
        },
        [this] { build_adapter_card(); },
        [this] { build_traffic_card(); },
        [this] { build_latency_card(); },
        [this] { start_live_readings(); },
    };
    for (std::size_t i = 0; i < network::NETWORK_TOGGLES.size(); ++i) {
        slices.push_back([this, i] {
            if (i == 0) {
                column_->addWidget(text_label("Network Optimizations", {.px = 15, .bold = true}));
                add_paragraph(column_, paragraph("These change system-wide network settings and usually need Quarvel "
                                                 "run as Administrator.",
                                                 {.px = 11, .color = config::COLOR_TEXT_DIM}, ROW_TEXT_WIDTH, nullptr));
            }
            build_toggle_row(network::NETWORK_TOGGLES[i]);
            if (i + 1 == network::NETWORK_TOGGLES.size()) refresh_network_states(false);
        });
    }
    for (const NetworkTool& tool : network_tools()) slices.push_back([this, &tool] { build_tool_row(tool); });
    return slices;
}

QWidget* NetworkingPage::live_card(const QString& title) {
    auto* card = card_frame(12, config::COLOR_BORDER, cards_);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(16, 14, 16, 14);
    inside->setSpacing(6);
    inside->addWidget(text_label(title, CARD_TITLE, card));
    // Equal columns: every card stretches alike.
    static_cast<QHBoxLayout*>(cards_->layout())->addWidget(card, 1);
    return card;
}

void NetworkingPage::build_adapter_card() {
    cards_ = new QWidget;
    auto* line = new QHBoxLayout(cards_);
    line->setContentsMargins(0, 0, 0, 20);
    line->setSpacing(CARD_GAP);
    column_->addWidget(cards_);
    QWidget* card = live_card("Network Adapter");
    auto* inside = static_cast<QVBoxLayout*>(card->layout());
    adapter_ = paragraph(platform::is_windows() ? "Detecting..." : "Windows only", {.px = 12}, ADAPTER_WRAP, card);
    adapter_->setObjectName("netAdapter");
    add_paragraph(inside, adapter_);
    adapter_status_ = text_label({}, DIM_10, card);
    adapter_status_->setObjectName("netAdapterStatus");
    inside->addWidget(adapter_status_);
    inside->addStretch(1);
}

void NetworkingPage::build_traffic_card() {
    QWidget* card = live_card("Network Traffic");
    auto* inside = static_cast<QVBoxLayout*>(card->layout());
    inside->addWidget(legend(config::COLOR_SUCCESS, "Download", card));
    download_ = text_label(NO_READING, {.px = 18, .bold = true}, card);
    download_->setObjectName("netDownload");
    inside->addWidget(download_);
    inside->addWidget(legend(config::COLOR_DANGER, "Upload", card));
    upload_ = text_label(NO_READING, {.px = 18, .bold = true}, card);
    upload_->setObjectName("netUpload");
    inside->addWidget(upload_);
    inside->addStretch(1);
}

void NetworkingPage::build_latency_card() {
    QWidget* card = live_card("Latency");
    auto* inside = static_cast<QVBoxLayout*>(card->layout());
    latency_ = text_label(NO_READING, {.px = 26, .bold = true}, card);
    latency_->setObjectName("netLatency");
    inside->addWidget(latency_);
    inside->addWidget(text_label(qstring("to " + std::string(network::DEFAULT_PING_HOST)), DIM_10, card));
    inside->addStretch(1);
    ping_button_ = page_button(TEST_PING, {0, BUTTON_HEIGHT}, [this] { ping(); }, card);
    ping_button_->setObjectName("netPing");
    ping_button_->setMinimumWidth(0);
    ping_button_->setMaximumWidth(QWIDGETSIZE_MAX);
    ping_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    inside->addWidget(ping_button_);
    ping();
    host_.set_page_hook(std::string(NETWORKING_PAGE), [this] {
        ping();
        reread_quick_rows();
        refresh_network_states(false);
    });
}

void NetworkingPage::start_live_readings() {
    traffic_timer_ = new QTimer(download_);
    traffic_timer_->setInterval(TRAFFIC_INTERVAL_MS);
    QObject::connect(traffic_timer_, &QTimer::timeout, traffic_timer_, [this] { sample_traffic(); });
    traffic_timer_->start();
    sample_traffic();
    if (!platform::is_windows()) return;
    host_.bg_dashboard([] { return network::detect_primary_adapter(); },
                       [this](std::optional<network::PrimaryAdapter> found) {
                           if (!adapter_ || !adapter_status_) return;
                           const AdapterLines lines = adapter_lines(found.value_or(network::PrimaryAdapter{}));
                           adapter_->setText(qstring(lines.adapter));
                           adapter_status_->setText(qstring(lines.status));
                       });
}

void NetworkingPage::build_toggle_row(const NetworkToggle& toggle) {
    Row row = row_card(toggle.title, toggle.description, qstring("netResult:" + toggle.key), nullptr);
    auto* link_line = new QHBoxLayout;
    add_what_changes(link_line, tweaks::net_record_key(toggle.key), row.card);
    link_line->addStretch(1);
    row.text->addLayout(link_line);
    // Shown only while Windows has put the change back: the switch's own way on.
    QPushButton* reapply = flat_button(qstring(tweaks::REAPPLY), REAPPLY_BUTTON, [this, &toggle] {
        if (auto control = switches_[toggle.key]) control->setChecked(true);
        on_flip(toggle, true);
    }, row.card);
    reapply->setObjectName(qstring("netReapply:" + toggle.key));
    paint_flat_button(reapply, apply_revert_look(TweakState::reset_by_windows, host_.accent()).apply, REAPPLY_BUTTON);
    reapply->hide();
    row.line->addWidget(reapply, 0, Qt::AlignVCenter);
    auto* control = new shell::ToggleSwitch(row.card);
    control->setObjectName(qstring("netSwitch:" + toggle.key));
    control->setFixedWidth(40);
    QObject::connect(control, &shell::ToggleSwitch::clicked, control,
                     [this, &toggle](bool enable) { on_flip(toggle, enable); });
    row.line->addWidget(control, 0, Qt::AlignVCenter);
    switches_[toggle.key] = control;
    results_[toggle.key] = row.result;
    reapply_[toggle.key] = reapply;
    column_->addWidget(row.card);
    show_row_state(toggle.key, model_.row_state(toggle));
}

void NetworkingPage::reread_quick_rows() {
    // Registry reads only: cheap enough for the UI thread. A row whose setter runs
    // answers for itself when it ends.
    for (const NetworkToggle& toggle : network::NETWORK_TOGGLES) {
        if (!toggle.slow && !model_.busy(toggle.key) && switches_.contains(toggle.key)) {
            show_row_state(toggle.key, model_.row_state(toggle));
        }
    }
}

void NetworkingPage::show_row_state(const std::string& key, TweakState state) {
    if (auto control = switches_[key]) control->setChecked(state == TweakState::active);
    show_reset(key, state == TweakState::reset_by_windows);
}

void NetworkingPage::show_reset(const std::string& key, bool reset) {
    if (auto button = reapply_[key]) button->setVisible(reset);
    auto line = results_[key];
    if (!line) return;
    // The reset line gives way to what an action says, and goes once the row is not reset.
    if (reset) {
        show_status(line, reset_by_windows_status());
    } else if (line->text() == qstring(tweaks::RESET_BY_WINDOWS)) {
        show_status(line, {});
    }
}

void NetworkingPage::build_tool_row(const NetworkTool& tool) {
    Row row = row_card(tool.title, tool.description, qstring("netToolResult:" + tool.title), nullptr);
    QPointer<QLabel> result = row.result;
    // Not disabled while it runs: each click runs the tool once more.
    auto* button = page_button(qstring(tool.button), {TOOL_BUTTON_WIDTH, BUTTON_HEIGHT}, [this, &tool, result] {
        host_.bg_dashboard([&tool] { return tool.action(); }, [this, &tool, result](std::optional<Result> outcome) {
            const Result answer = outcome.value_or(Result{});
            host_.activity_log().append(tool_log_text(tool, answer.ok), answer.ok);
            if (result) show_status(result, tool_status(answer));
        });
    }, row.card);
    button->setObjectName(qstring("netTool:" + tool.title));
    row.line->addWidget(button, 0, Qt::AlignVCenter);
    column_->addWidget(row.card);
}

// ---------------------------------------------------------------- live readings

void NetworkingPage::sample_traffic() {
    if (!download_ || !upload_ || sampling_) return;
    sampling_ = true;
    struct Reading {
        std::optional<TrafficTotals> totals;
        std::chrono::steady_clock::time_point at;
    };
    // The counters and the moment they were read, together.
    host_.bg_dashboard([] { return Reading{traffic_totals(platform::metrics().interfaces()), platform::steady_now()}; },
                       [this](std::optional<Reading> reading) {
                           sampling_ = false;
                           if (!download_ || !upload_) return;
                           if (!reading || !reading->totals) {
                               download_->setText(qstring(TRAFFIC_UNAVAILABLE));
                               upload_->setText(qstring(TRAFFIC_UNAVAILABLE));
                               if (traffic_timer_) traffic_timer_->stop();
                               return;
                           }
                           if (auto rates = traffic_.sample(*reading->totals, reading->at)) {
                               download_->setText(qstring(rates->download));
                               upload_->setText(qstring(rates->upload));
                           }
                       });
}

void NetworkingPage::ping() {
    if (!ping_button_ || !model_.begin_ping()) return;
    ping_button_->setText(PINGING);
    ping_button_->setEnabled(false);
    host_.bg_dashboard([] { return network::ping_host(); }, [this](std::optional<std::optional<double>> ms) {
        model_.end_ping();
        if (!ping_button_ || !latency_) return;
        latency_->setText(qstring(ping_text(ms.value_or(std::nullopt))));
        ping_button_->setText(TEST_PING);
        ping_button_->setEnabled(true);
    });
}

// ---------------------------------------------------------------- switches

void NetworkingPage::refresh_network_states(bool force) {
    if (!model_.begin_refresh(force)) return;
    host_.bg_dashboard([] { return NetworkingModel::check_slow_toggles(NetworkingModel::slow_toggles()); },
                       [this](std::optional<std::map<std::string, bool>> answers) {
                           for (const auto& [key, state] : model_.finish_refresh(answers)) {
                               show_row_state(key, state);
                           }
                       });
}

void NetworkingPage::on_flip(const NetworkToggle& toggle, bool enable) {
    QPointer<shell::ToggleSwitch> control = switches_[toggle.key];
    const FlipPlan plan = model_.plan_flip(toggle.key, enable);
    switch (plan.step) {
        case FlipPlan::Step::ignore:
            if (control) control->setChecked(plan.put_back);
            return;
        case FlipPlan::Step::confirm:
            host_.confirm_modal(
                qstring(toggle.title), qstring(NET_CONFIRM_MESSAGE), [this, &toggle] { run_setter(toggle, true); },
                [control] {
                    if (control) control->setChecked(false);
                });
            return;
        case FlipPlan::Step::run:
            run_setter(toggle, false);
            return;
    }
}

void NetworkingPage::run_setter(const NetworkToggle& toggle, bool enable) {
    const std::string key = toggle.key;
    if (model_.plan_flip(key, enable).step == FlipPlan::Step::ignore) {
        if (auto control = switches_[key]) control->setChecked(!enable);
        return;
    }
    model_.begin_setter(key);
    if (auto line = results_[key]) show_status(line, {std::string(WORKING_TEXT), std::string(config::COLOR_TEXT_DIM)});
    host_.bg_dashboard(
        [&toggle, enable, log = log_to(host_)] { return NetworkingModel::run_setter(toggle, enable, log); },
        [this, &toggle, key, enable](std::optional<Result> outcome) {
            const SetterOutcome shown =
                model_.finish_setter(key, enable, outcome.value_or(Result{false, "The change did not finish."}));
            show_reset(key, model_.row_state(toggle) == TweakState::reset_by_windows);
            if (auto line = results_[key]) show_status(line, shown.status);
            if (auto control = switches_[key]; control && shown.put_back) control->setChecked(*shown.put_back);
        });
}

}  // namespace quarvel::pages
