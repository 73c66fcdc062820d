#include "pages/home_page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "diagnostics/system_tools.h"
#include "pages/home_model.h"
#include "pages/line_chart.h"
#include "pages/shared_diagnostics.h"
#include "pages/tweak_widgets.h"
#include "platform/metrics.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"

namespace quarvel::pages {

using diagnostics::Status;
using shell::PageHost;
using shell::qstring;

namespace {

constexpr int SAMPLE_PAUSE_MS = 1500;
constexpr const char* GPU_NOTICE =
    "GPU usage isn't available on this system (needs an Nvidia GPU with drivers installed).";

// The chart's histories outlive the page; so does the sampler's processor baseline.
struct HomeState : shell::PageState {
    HomeHistories histories;
    std::shared_ptr<diagnostics::LiveSampler> sampler;
};

std::string_view status_color(Status status) {
    switch (status) {
        case Status::Ok: return config::COLOR_SUCCESS;
        case Status::Warning: return config::COLOR_WARNING;
        case Status::Critical: return config::COLOR_DANGER;
    }
    return config::COLOR_TEXT_DIM;
}

template <class T>
T cached(PageHost& host, const char* key, T fallback) {
    auto found = host.cache().find(key);
    if (found == host.cache().end()) return fallback;
    const T* value = std::any_cast<T>(&found->second);
    return value ? *value : fallback;
}

QWidget* centred(QWidget* widget) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch();
    line->addWidget(widget);
    line->addStretch();
    return row;
}

// A card of the lower row: its frame under `name` and the column its parts go in.
struct ColumnCard {
    shell::RoundedFrame* frame;
    QVBoxLayout* column;
};

ColumnCard column_card(const char* name, int spacing, QWidget* parent) {
    auto* frame = card_frame(12, config::COLOR_BORDER, parent);
    frame->setObjectName(name);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(spacing);
    return {frame, column};
}

// ---------------------------------------------------------------- health card

QWidget* build_health_card(PageHost& host, QWidget* parent) {
    auto* card = card_frame(14, config::COLOR_BORDER, parent);
    card->setObjectName("homeHealth");
    auto* layers = strip_topped_column(card, config::BRAND_STOPS);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 24, 0, 24);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(text_label("PC HEALTH", {.px = 11, .bold = true, .color = config::COLOR_TEXT_DIM}, card), 0,
                      Qt::AlignHCenter);
    auto* score = shell::brand_text(card, "--%", 46);
    score->setObjectName("homeScore");
    column->addWidget(score, 0, Qt::AlignHCenter);
    auto* label_row = new QHBoxLayout;
    label_row->setSpacing(6);
    auto* dot = text_label("\xE2\x97\x8F", {.px = 12, .color = config::COLOR_TEXT_DIM}, card);
    auto* label = text_label("Checking...", {.px = 12, .bold = true, .color = config::COLOR_TEXT_DIM}, card);
    label->setObjectName("homeScoreLabel");
    label_row->addStretch();
    label_row->addWidget(dot);
    label_row->addWidget(label);
    label_row->addStretch();
    column->addLayout(label_row);
    body->addStretch();
    body->addLayout(column);
    body->addStretch();
    layers->addLayout(body);

    // The watermark sits over the right edge, centred on the card's height.
    auto* watermark = shell::logo_watermark(card, 120);
    watermark->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto place = [card, watermark] { watermark->move(card->width() - 120 - 12, (card->height() - 120) / 2); };
    QTimer::singleShot(0, watermark, place);

    QPointer<shell::BrandText> score_label = score;
    QPointer<QLabel> dot_label = dot;
    QPointer<QLabel> word = label;
    auto show = [score_label, dot_label, word](const std::vector<diagnostics::ScanResult>& results) {
        if (!score_label || !dot_label || !word) return;
        const diagnostics::HealthScore health = diagnostics::score_from_results(results);
        score_label->set_text(qstring(std::to_string(health.score) + "%"));
        word->setText(qstring(health.label));
        set_label_color(word, status_color(health.tone));
        set_label_color(dot_label, status_color(health.tone));
    };
    diagnostics::SharedScan& scan = shared_scan(host);
    if (auto results = scan.cached()) show(*results);
    scan.with_results([show](const diagnostics::SharedScan::Results& results) {
        if (results) show(*results);  // a failed scan leaves the card as it was
    });
    return card;
}

// ---------------------------------------------------------------- Quick Boost

struct BoostCard {
    QPointer<QLabel> state;
    QPointer<shell::GradientButton> button;
    QPointer<QLabel> info;

    void show_state(bool active) const {
        if (state) {
            state->setText(qstring(boost_state_text(active)));
            set_label_color(state, active ? config::COLOR_SUCCESS : config::COLOR_TEXT_FAINT);
        }
        if (button) button->set_text(active ? "Stop boost" : "Boost now");
    }
};

void refresh_ram_free(PageHost& host, const BoostCard& card) {
    host.bg([] { return diagnostics::available_memory_bytes(); },
            [card](std::optional<std::optional<std::uint64_t>> available) {
                if (card.info && available && *available) card.info->setText(qstring(ram_free_text(**available)));
            });
}

void toggle_boost(PageHost& host, const BoostCard& card) {
    if (!card.button) return;
    card.button->setEnabled(false);
    const bool enable = !cached(host, "boost_active", false);
    const std::string previous = cached(host, "boost_prev_plan", std::string());
    // The outcome belongs to the dashboard: a switch finished after the user left
    // Home still records the plan it replaced and the state it left.
    host.bg_dashboard([enable, previous] { return diagnostics::quick_boost(enable, previous); },
                      [&host, card, enable](std::optional<diagnostics::BoostOutcome> outcome) {
                          const diagnostics::BoostOutcome done =
                              outcome.value_or(diagnostics::BoostOutcome{false, "Something went wrong.", ""});
                          if (done.ok) {
                              if (enable) host.cache()["boost_prev_plan"] = done.previous_plan;
                              host.cache()["boost_active"] = enable;
                          }
                          if (card.button) card.button->setEnabled(true);
                          if (!done.ok) {
                              if (card.info) card.info->setText(qstring(done.message));
                              return;
                          }
                          card.show_state(enable);
                          if (card.info) refresh_ram_free(host, card);
                      });
}

QWidget* build_boost_card(PageHost& host, QWidget* parent) {
    auto* frame = card_frame(14, config::COLOR_BORDER, parent);
    frame->setObjectName("homeBoost");
    frame->setFixedWidth(290);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(text_label("QUICK BOOST", {.px = 12, .bold = true}, frame));
    header->addStretch();
    auto* state = text_label({}, {.px = 10, .bold = true}, frame);
    state->setObjectName("homeBoostState");
    header->addWidget(state);
    column->addLayout(header);
    add_paragraph(column, paragraph("High Performance plan + RAM clean-up in one click.",
                                    {.px = 11, .color = config::COLOR_TEXT_DIM}, 258, frame));
    auto* button = new shell::GradientButton("Boost now", {.width = 258, .height = 34}, frame);
    button->setObjectName("homeBoostButton");
    column->addWidget(button);
    auto* info = text_label({}, {.px = 10, .color = config::COLOR_TEXT_FAINT, .wrap = true}, frame);
    info->setObjectName("homeBoostInfo");
    column->addWidget(info);

    const BoostCard card{state, button, info};
    card.show_state(cached(host, "boost_active", false));
    if (auto available = diagnostics::available_memory_bytes()) info->setText(qstring(ram_free_text(*available)));
    // A performance plan set outside the program shows as active too.
    host.bg([] { return diagnostics::is_performance_plan_active(); }, [&host, card](std::optional<bool> active) {
        if (!active) return;
        host.cache()["boost_active"] = *active;
        card.show_state(*active);
    });
    button->set_command([&host, card] { toggle_boost(host, card); });
    return frame;
}

// ---------------------------------------------------------------- chart

struct ChartCard {
    QPointer<QStackedWidget> area;
    QPointer<LineChart> chart;
    std::vector<std::pair<HomeMetric, QPointer<QPushButton>>> tabs;

    void show(const HomeHistories& histories, bool redraw) const {
        if (!area || !chart) return;
        area->setCurrentIndex(shows_gpu_notice(histories) ? 1 : 0);
        if (redraw && !shows_gpu_notice(histories) && !selected_history(histories).empty()) {
            chart->set_values(selected_history(histories));
        }
    }
};

void paint_tab(QPushButton* tab, bool selected) {
    tab->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                               "font-size: 11px; font-weight: bold; }")
                           .arg(selected ? qstring(config::COLOR_ACCENT) : "transparent",
                                qstring(selected ? config::COLOR_TEXT : config::COLOR_TEXT_DIM)));
}

void sample_tick(PageHost& host, HomeState& state, const ChartCard& card) {
    if (!card.chart) return;
    if (!state.sampler) state.sampler = std::make_shared<diagnostics::LiveSampler>();
    struct Tick {
        diagnostics::LiveMetrics live;
        std::optional<double> gpu;
    };
    host.bg([sampler = state.sampler] { return Tick{sampler->sample(), diagnostics::get_gpu_usage()}; },
            [&host, &state, card](std::optional<Tick> tick) {
                if (!card.chart) return;  // the page is gone: the chain ends here
                if (tick) add_sample(state.histories, tick->live, tick->gpu);
                card.show(state.histories, true);
                // The pause runs from the end of one sample to the start of the next.
                QTimer::singleShot(SAMPLE_PAUSE_MS, card.chart, [&host, &state, card] { sample_tick(host, state, card); });
            });
}

QWidget* build_chart_card(PageHost& host, HomeState& state, QWidget* parent) {
    const auto [frame, column] = column_card("homeChartCard", 10, parent);
    auto* header = new QHBoxLayout;
    std::string title = cached(host, "cpu_name", std::string());
    if (title.empty()) title = platform::metrics().os_identity().cpu_name;
    if (title.empty()) title = "CPU";
    header->addWidget(
        text_label(qstring(title).toUpper(), {.px = 10, .bold = true, .color = config::COLOR_TEXT_DIM}, frame));
    header->addStretch();

    auto* area = new QStackedWidget(frame);
    area->setFixedHeight(static_cast<int>(CHART_HEIGHT));
    auto* chart = new LineChart(area);
    area->addWidget(chart);
    auto* notice = text_label(GPU_NOTICE, {.px = 11, .color = config::COLOR_TEXT_DIM, .wrap = true}, area);
    notice->setObjectName("homeGpuNotice");
    notice->setMaximumWidth(560);
    notice->setAlignment(Qt::AlignCenter);
    area->addWidget(centred(notice));

    ChartCard card{area, chart, {}};
    constexpr std::pair<HomeMetric, const char*> TABS[] = {
        {HomeMetric::Cpu, "CPU"}, {HomeMetric::Gpu, "GPU"}, {HomeMetric::Ram, "RAM"}};
    for (const auto& [metric, name] : TABS) {
        auto* tab = new QPushButton(name, frame);
        tab->setObjectName(QString("homeTab:") + name);
        tab->setFixedSize(58, 26);
        tab->setCursor(Qt::PointingHandCursor);
        header->addWidget(tab);
        card.tabs.emplace_back(metric, tab);
    }
    auto restyle = [&state, card] {
        for (const auto& [metric, tab] : card.tabs) {
            if (tab) paint_tab(tab, metric == state.histories.metric);
        }
    };
    restyle();
    for (const auto& [metric, tab] : card.tabs) {
        QObject::connect(tab, &QPushButton::clicked, tab, [&state, card, restyle, metric = metric] {
            state.histories.metric = metric;
            restyle();
            card.show(state.histories, false);  // the chart follows on the next tick
        });
    }
    column->addLayout(header);
    column->addWidget(area);
    card.show(state.histories, true);
    sample_tick(host, state, card);
    return frame;
}

// ---------------------------------------------------------------- getting started, activity

QWidget* build_getting_started(PageHost& host, QWidget* parent) {
    const auto [frame, column] = column_card("homeGettingStarted", 8, parent);
    column->addWidget(text_label("Getting started", {.px = 12, .bold = true}, frame));
    const int done = explored_steps(host.visited());
    auto* bar = new shell::GradientBar(300, 6, config::COLOR_BORDER, config::BRAND_STOPS, frame);
    bar->setMinimumWidth(100);
    bar->setMaximumWidth(QWIDGETSIZE_MAX);
    bar->set(static_cast<double>(done) / std::size(GETTING_STARTED));
    column->addWidget(bar);
    auto* count = text_label(qstring(explored_text(done)), {.px = 10, .color = config::COLOR_TEXT_DIM}, frame);
    count->setObjectName("homeExplored");
    column->addWidget(count);
    int number = 0;
    for (const GettingStartedStep& step : GETTING_STARTED) {
        ++number;
        const bool ticked = host.visited().count(std::string(step.page)) != 0;
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* badge = new QLabel(ticked ? QString::fromUtf8("\xE2\x9C\x93") : QString::number(number), frame);
        badge->setObjectName(qstring("homeStep:" + std::string(step.page)));
        badge->setFixedSize(22, 22);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QString("background: %1; color: %2; border-radius: 11px; font-size: 10px; "
                                     "font-weight: bold;")
                                 .arg(qstring(ticked ? config::COLOR_ACCENT : config::COLOR_BG_PANEL),
                                      qstring(config::COLOR_TEXT)));
        row->addWidget(badge);
        row->addWidget(text_label(qstring(step.label),
                                  {.px = 11, .color = ticked ? config::COLOR_TEXT : config::COLOR_TEXT_DIM}, frame));
        row->addStretch();
        column->addLayout(row);
    }
    return frame;
}

QWidget* build_recent_activity(PageHost& host, QWidget* parent) {
    const auto [frame, column] = column_card("homeActivity", 6, parent);
    column->addWidget(text_label("Recent activity", {.px = 12, .bold = true}, frame));
    const auto entries = recent_activity(host.activity_log());
    if (entries.empty()) {
        column->addWidget(text_label("Nothing run yet this session.", {.px = 11, .color = config::COLOR_TEXT_DIM}, frame));
    }
    for (const shell::ActivityEntry& entry : entries) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* time = text_label(qstring(entry.time), {.px = 9, .color = config::COLOR_TEXT_DIM}, frame);
        time->setFixedWidth(54);
        row->addWidget(time);
        auto* message = text_label(qstring(entry.message),
                                   {.px = 11, .color = entry.ok ? config::COLOR_SUCCESS : config::COLOR_DANGER,
                                    .wrap = true},
                                   frame);
        message->setObjectName("homeActivityEntry");
        row->addWidget(message, 1);
        column->addLayout(row);
    }
    return frame;
}

}  // namespace

void render_home(PageHost& host) {
    shell::PagePanel* page = host.panel();
    QWidget* body = page->body();
    QVBoxLayout* column = page->column();
    auto& state = host.state<HomeState>("home");

    auto* greeting = text_label(qstring(home_greeting(host.signed_in_user())), {.px = 24, .bold = true}, body);
    greeting->setObjectName("homeGreeting");
    column->addWidget(greeting);
    column->addWidget(
        text_label("Here's a quick look at your system right now.", {.px = 12, .color = config::COLOR_TEXT_DIM}, body));
    column->addSpacing(8);
    column->addWidget(build_health_card(host, body));

    auto* actions = new QHBoxLayout;
    auto* scan = new shell::GradientButton("Run PC Scan", {.height = 36}, body);
    scan->setObjectName("homeRunScan");
    scan->set_command([&host] { host.open_feature("pc_scan"); });
    actions->addWidget(scan, 0, Qt::AlignTop);
    actions->addStretch();
    actions->addWidget(build_boost_card(host, body));
    column->addLayout(actions);

    column->addWidget(build_chart_card(host, state, body));
    column->addWidget(build_getting_started(host, body));
    column->addWidget(build_recent_activity(host, body));
    column->addStretch();
}

void add_home_page(shell::DashboardParts& parts) {
    shell::PageEntry& entry = parts.pages["home"];
    entry.render = render_home;
    entry.make_state = [](PageHost&) { return std::make_unique<HomeState>(); };
    entry.startup.push_back({std::chrono::milliseconds(0), warm_shared_scan});
    entry.prefetch.push_back({"cpu_name", [] {
                                  const std::string name = platform::metrics().os_identity().cpu_name;
                                  return name.empty() ? std::any() : std::any(name);
                              }});
    entry.prefetch.push_back({"sysinfo", [] { return std::any(diagnostics::get_system_info()); }});
}

}  // namespace quarvel::pages
