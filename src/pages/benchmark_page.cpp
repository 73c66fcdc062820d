#include "pages/benchmark_page.h"

#include <memory>

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "benchmark/benchmark_results.h"
#include "benchmark/card_layout.h"
#include "pages/benchmark_card.h"
#include "pages/benchmark_model.h"
#include "pages/tweak_widgets.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "shell/gradient_widgets.h"
#include "shell/page_host.h"
#include "shell/page_panel.h"
#include "shell/theme.h"
#include "shell/user_dialogs.h"
#include "shell/work_pool.h"

namespace quarvel::pages {

using shell::PageHost;
using shell::qcolor;
using shell::qstring;

namespace {

constexpr int POLL_MS = 150;
const TextStyle DIM_11{.px = 11, .color = config::COLOR_TEXT_DIM};
const TextStyle FAINT_10{.px = 10, .color = config::COLOR_TEXT_FAINT};

BenchmarkRunner& runner() {
    static BenchmarkRunner run = [](const benchmark::Progress& progress, const benchmark::StopFlag& stop) {
        return benchmark::run_benchmark(progress, stop);
    };
    return run;
}

// Shared with the run's worker, which may outlive the dashboard by the rest of a stage.
struct BenchmarkPageState : shell::PageState {
    std::shared_ptr<BenchRun> run = std::make_shared<BenchRun>();
};

struct RunOutcome {
    bool cancelled = false;
    Json record;
    bool saved = false;
};

BenchmarkPageState& page_state(PageHost& host) { return host.state<BenchmarkPageState>(std::string(BENCHMARK_PAGE)); }

void start_benchmark(PageHost& host, const std::string& kind);

// ---------------------------------------------------------------- pieces

struct Card {
    shell::RoundedFrame* frame;
    QVBoxLayout* column;
};

Card bench_card(QWidget* parent, const QString& title, int spacing) {
    auto* frame = card_frame(12, config::COLOR_BORDER, parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(spacing);
    if (!title.isEmpty()) column->addWidget(text_label(title, {.px = 14, .bold = true}, frame));
    return {frame, column};
}

QLabel* named(QLabel* label, const char* name) {
    label->setObjectName(name);
    return label;
}

shell::GradientButton* gradient_button(const QString& text, QSize size, int px, std::function<void()> command,
                                       QWidget* parent, const char* name) {
    auto* button = new shell::GradientButton(
        text, {.width = size.width(), .height = size.height(), .corner_radius = 10,
               .font = shell::theme_font(px, true), .command = std::move(command)},
        parent);
    button->setObjectName(name);
    return button;
}

shell::GradientOutlineButton* outline(const QString& text, QSize size, std::function<void()> command, QWidget* parent,
                                      const char* name) {
    auto* button = new shell::GradientOutlineButton(
        text, {.width = size.width(), .height = size.height(), .font = shell::theme_font(12, true),
               .command = std::move(command)},
        {}, parent);
    button->setObjectName(name);
    return button;
}

QWidget* bench_tips(QWidget* parent) {
    Card card = bench_card(parent, "For a fair comparison", 6);
    for (const char* tip : {"Close games, browsers and launchers before both tests.",
                            "Keep a laptop plugged in, and use the same power mode both times.",
                            "Restart the PC after applying tweaks, then wait a minute before the after test.",
                            "Don't use the PC while the test runs (about 30 seconds)."}) {
        add_paragraph(card.column, paragraph(QString("\u2022  ") + tip, {.px = 11, .color = config::COLOR_TEXT_DIM}, 640,
                                             card.frame));
    }
    const Json system = benchmark::system_info();
    if (system.value("on_battery", false)) {
        add_paragraph(card.column,
                      paragraph("You're on battery right now. Plug in the charger first, or the results won't be "
                                "comparable.",
                                {.px = 11, .bold = true, .color = config::COLOR_WARNING}, 640, card.frame));
    }
    return card.frame;
}

QWidget* bench_summary_rows(QWidget* parent, const Json& result) {
    auto* grid_holder = new QWidget(parent);
    auto* grid = new QGridLayout(grid_holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    const auto cells = summary_cells(result);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto* cell = new shell::RoundedFrame(qcolor(config::COLOR_BG_PANEL), Qt::transparent, 10, grid_holder);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(2);
        column->addWidget(text_label(qstring(cells[i].label), {.px = 10, .color = config::COLOR_TEXT_DIM}, cell));
        auto* value = text_label(qstring(cells[i].value), {.px = 15, .bold = true}, cell);
        value->setObjectName(qstring("bench:cell:") + qstring(cells[i].label));
        column->addWidget(value);
        grid->addWidget(cell, static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    return grid_holder;
}

// A centred column at the top of the page body.
QVBoxLayout* centred_column(shell::PagePanel* page, int above, int below) {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, above, 0, below);
    column->setSpacing(10);
    page->column()->addLayout(column);
    return column;
}

// ---------------------------------------------------------------- screens

void render_bench_intro(PageHost& host, shell::PagePanel* page) {
    QWidget* body = page->body();
    QVBoxLayout* column = centred_column(page, 34, 18);
    column->addWidget(shell::logo_with_glow(body, 64), 0, Qt::AlignHCenter);
    column->addWidget(text_label("See what your tweaks actually do", {.px = 20, .bold = true}, body), 0,
                      Qt::AlignHCenter);
    auto* intro = paragraph(
        "Run a short test now, before tweaking. After you've applied your tweaks, run it again and Quarvel compares "
        "the two: FPS in a CPU game test, 1% lows, system latency, background load and ping. You get a result card "
        "you can save and share.",
        {.px = 12, .color = config::COLOR_TEXT_DIM}, 520, body);
    intro->setAlignment(Qt::AlignHCenter);
    column->addWidget(intro, 0, Qt::AlignHCenter);
    column->addWidget(gradient_button("Run Before Test", {200, 44}, 14, [&host] { start_benchmark(host, "before"); },
                                      body, "bench:runBefore"),
                      0, Qt::AlignHCenter);
    page->column()->addWidget(bench_tips(body));
}

void render_bench_waiting(PageHost& host, shell::PagePanel* page, const Json& baseline) {
    QWidget* body = page->body();
    Card saved = bench_card(body, {}, 4);
    saved.column->addWidget(text_label("Before test saved", {.px = 15, .bold = true, .color = config::COLOR_SUCCESS},
                                       saved.frame));
    saved.column->addWidget(named(text_label(qstring(saved_line(baseline)), DIM_11, saved.frame), "bench:savedLine"));
    saved.column->addSpacing(8);
    saved.column->addWidget(bench_summary_rows(saved.frame, baseline));
    page->column()->addWidget(saved.frame);

    Card next = bench_card(body, "Next step", 10);
    add_paragraph(next.column,
                  paragraph("Apply your tweaks (General, Graphics, Game Boost, Debloating, Startup Apps...), restart if "
                            "Quarvel asks you to, then come back here and run the after test.",
                            DIM_11, 640, next.frame));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(gradient_button("Run After Test", {170, 38}, 12, [&host] { start_benchmark(host, "after"); },
                                       next.frame, "bench:runAfter"));
    buttons->addWidget(outline("Redo Before Test", {150, 38}, [&host] { start_benchmark(host, "before"); }, next.frame,
                               "bench:redoBefore"));
    buttons->addStretch(1);
    next.column->addLayout(buttons);
    page->column()->addWidget(next.frame);
    page->column()->addWidget(bench_tips(body));
}

void render_bench_running(PageHost& host, shell::PagePanel* page) {
    const std::shared_ptr<BenchRun> run = page_state(host).run;
    const BenchRun::Snapshot now = run->snapshot();
    QWidget* body = page->body();
    auto* screen = new QWidget(body);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 70, 0, 18);
    column->setSpacing(10);
    column->addWidget(shell::logo_with_glow(screen, 72), 0, Qt::AlignHCenter);
    column->addWidget(named(text_label(qstring(running_title(now.kind)), {.px = 20, .bold = true}, screen),
                            "bench:runningTitle"),
                      0, Qt::AlignHCenter);
    auto* stage = named(text_label({}, {.px = 12, .color = config::COLOR_TEXT_DIM}, screen), "bench:stage");
    column->addWidget(stage, 0, Qt::AlignHCenter);
    auto* bar = new shell::GradientBar(420, 8, config::COLOR_BG_CARD, config::BRAND_STOPS, screen);
    bar->setObjectName("bench:bar");
    column->addWidget(bar, 0, Qt::AlignHCenter);
    auto* percent = named(text_label({}, {.px = 11, .color = config::COLOR_TEXT_FAINT}, screen), "bench:percent");
    column->addWidget(percent, 0, Qt::AlignHCenter);
    column->addWidget(text_label("Don't use the PC until it's done, it skews the results.",
                                 {.px = 11, .color = config::COLOR_TEXT_FAINT}, screen),
                      0, Qt::AlignHCenter);

    const auto show = [run, stage = QPointer<QLabel>(stage), bar = QPointer<shell::GradientBar>(bar),
                       percent = QPointer<QLabel>(percent)] {
        const BenchRun::Snapshot snap = run->snapshot();
        if (!stage || !bar || !percent || !snap.running) return;
        bar->set(snap.progress.fraction);
        percent->setText(qstring(percent_text(snap.progress.fraction)));
        stage->setText(qstring(running_stage_text(snap)));
    };
    column->addWidget(outline("Cancel", {110, 32},
                              [run, show] {
                                  run->cancel();
                                  show();
                              },
                              screen, "bench:cancel"),
                      0, Qt::AlignHCenter);
    page->column()->addWidget(screen);
    show();
    // The poll belongs to the running screen and ends with it.
    auto* timer = new QTimer(screen);
    timer->setInterval(POLL_MS);
    QObject::connect(timer, &QTimer::timeout, screen, show);
    timer->start();
}

// ---------------------------------------------------------------- result

void save_card(PageHost& host, const QImage& card, QPointer<QLabel> status) {
    if (card.isNull()) return;
    const QDate today = QDate::currentDate();
    const std::filesystem::path suggested = card_save_folder(platform::home_dir()) /
                                            platform::utf8_path(card_file_name(today.year(), today.month(), today.day()));
    auto path = shell::ask_save_file(host.dialog_parent(), {.title = "Save result card",
                                                            .suggested_name = qstring(platform::path_utf8(suggested)),
                                                            .filter = "PNG image (*.png)"});
    if (!path) return;
    if (!path->has_extension()) path->replace_extension(".png");
    QImageWriter writer(QString::fromStdU16String(path->u16string()), "png");
    const StatusLine line = writer.write(card) ? saved_card_status(*path)
                                               : unsaved_card_status(writer.errorString().toStdString());
    if (status) show_status(status, line);
}

QWidget* result_side(PageHost& host, QWidget* parent, const Json& baseline, const Json& latest, const QImage& card) {
    auto* side = new QWidget(parent);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const ResultTexts texts = result_texts(baseline, latest);
    column->addWidget(text_label("Your results", {.px = 18, .bold = true}, side));
    column->addWidget(named(paragraph(qstring(texts.highlights), {.px = 12, .color = texts.highlights_color}, 330, side),
                            "bench:highlights"));
    column->addWidget(named(text_label(qstring(texts.score), {.px = 12, .bold = true}, side), "bench:score"));
    column->addWidget(text_label(qstring(texts.before_when), FAINT_10, side));
    column->addWidget(text_label(qstring(texts.after_when), FAINT_10, side));
    column->addSpacing(6);

    auto* status = named(paragraph({}, {.px = 10}, 330, side), "bench:status");
    status->hide();
    QPointer<QLabel> status_line = status;
    column->addWidget(gradient_button("Save Result Card", {200, 38}, 12,
                                      [&host, card, status_line] { save_card(host, card, status_line); }, side,
                                      "bench:save"));
    column->addWidget(outline("Copy Result Text", {200, 34},
                              [baseline, latest, status_line] {
                                  shell::copy_to_clipboard(qstring(benchmark::share_text(baseline, latest)));
                                  if (status_line) show_status(status_line, copied_status());
                              },
                              side, "bench:copy"));
    column->addWidget(outline("Run After Test Again", {200, 34}, [&host] { start_benchmark(host, "after"); }, side,
                              "bench:again"));
    auto* fresh = outline_button("Start New Comparison", {200, 34}, 11, config::COLOR_BG_CARD,
                                 [&host] { start_benchmark(host, "before"); }, side);
    fresh->setObjectName("bench:new");
    column->addWidget(fresh);
    column->addWidget(status);
    column->addStretch(1);
    return side;
}

QWidget* all_measurements(QWidget* parent, const Json& baseline, const Json& latest) {
    Card card = bench_card(parent, "All measurements", 6);
    for (const MeasurementLine& line : measurement_lines(baseline, latest)) {
        auto* row = new shell::RoundedFrame(qcolor(config::COLOR_BG_PANEL), Qt::transparent, 8, card.frame);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 7, 12, 7);
        layout->addWidget(text_label(qstring(line.label), DIM_11, row));
        layout->addStretch(1);
        layout->addWidget(text_label(qstring(line.values), {.px = 11, .bold = true}, row));
        auto* badge = text_label(qstring(line.badge), {.px = 11, .bold = true, .color = line.color}, row);
        badge->setObjectName(qstring("bench:badge:") + qstring(line.label));
        badge->setFixedWidth(80);
        badge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(badge);
        card.column->addWidget(row);
    }
    add_paragraph(card.column,
                  paragraph("Changes smaller than normal run-to-run noise are shown as \"no change\". The FPS test "
                            "measures CPU-side frame time, not your GPU, so real in-game gains vary per game.",
                            FAINT_10, 640, card.frame));
    return card.frame;
}

void render_bench_result(PageHost& host, shell::PagePanel* page, const Json& baseline, const Json& latest) {
    QWidget* body = page->body();
    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    QImage card;
    try {
        card = cached_card(baseline, latest);
    } catch (const std::exception& error) {
        host.activity_log().append(std::string("Result card: ") + error.what(), false);
    }
    if (!card.isNull()) {
        auto* preview = new QLabel(body);
        preview->setObjectName("bench:card");
        QPixmap scaled = QPixmap::fromImage(card.scaled(QSize(320, 400) * body->devicePixelRatioF(), Qt::KeepAspectRatio,
                                                        Qt::SmoothTransformation));
        scaled.setDevicePixelRatio(body->devicePixelRatioF());
        preview->setPixmap(scaled);
        preview->setFixedSize(320, 400);
        top->addWidget(preview, 0, Qt::AlignTop);
    } else {
        top->addWidget(named(text_label("Couldn't draw the result card.", DIM_11, body), "bench:cardFailed"), 0,
                       Qt::AlignTop);
    }
    top->addWidget(result_side(host, body, baseline, latest, card), 1);
    page->column()->addLayout(top);
    page->column()->addWidget(all_measurements(body, baseline, latest));
}

// ---------------------------------------------------------------- the page

void render_benchmark(PageHost& host) {
    shell::PagePanel* page = host.panel();
    const BenchRun::Snapshot run = page_state(host).run->snapshot();
    if (!run.running && run.error) {
        page->column()->addWidget(
            named(text_label(qstring(*run.error), {.px = 12, .bold = true, .color = config::COLOR_DANGER}, page->body()),
                  "bench:error"));
    }
    const Json data = benchmark::load_data();
    switch (choose_bench_screen(run.running, data)) {
        case BenchScreen::Running: render_bench_running(host, page); break;
        case BenchScreen::Intro: render_bench_intro(host, page); break;
        case BenchScreen::Waiting: render_bench_waiting(host, page, data["baseline"]); break;
        case BenchScreen::Result: render_bench_result(host, page, data["baseline"], data["latest"]); break;
    }
    page->column()->addStretch(1);
}

void start_benchmark(PageHost& host, const std::string& kind) {
    const std::shared_ptr<BenchRun> run = page_state(host).run;
    if (!run->start(kind)) return;
    const std::shared_ptr<benchmark::StopFlag> stop = run->stop_flag();
    // The run belongs to the dashboard: it ends and is stored whichever page is shown.
    host.bg_dashboard(
        [run, stop, kind, work = runner()] {
            const auto progress = [&](double fraction, std::string_view stage) {
                if (shell::WorkPool::stop_requested()) stop->set();  // the window is closing
                run->report(fraction, stage);
            };
            RunOutcome outcome;
            try {
                outcome.record = work(progress, *stop);
            } catch (const benchmark::BenchmarkCancelled&) {
                outcome.cancelled = true;
                return outcome;
            }
            outcome.saved = benchmark::store_result(kind, outcome.record).saved;
            return outcome;
        },
        [&host, run, kind](std::optional<RunOutcome> outcome) {
            if (!outcome) {
                run->finish(std::string(BENCH_FAILED));
            } else if (outcome->cancelled) {
                run->finish(std::nullopt);
            } else {
                const FinishedEntry entry = finished_entry(kind, outcome->record, outcome->saved);
                host.activity_log().append(entry.message, entry.ok);
                run->finish(outcome->saved ? std::nullopt : std::optional<std::string>(BENCH_SAVE_FAILED));
            }
            if (host.active_key() == BENCHMARK_PAGE) host.open_feature(std::string(BENCHMARK_PAGE));
        });
    host.open_feature(std::string(BENCHMARK_PAGE));
}

}  // namespace

ScopedBenchmarkRunner::ScopedBenchmarkRunner(BenchmarkRunner replacement) : previous_(std::move(runner())) {
    runner() = std::move(replacement);
}

ScopedBenchmarkRunner::~ScopedBenchmarkRunner() { runner() = std::move(previous_); }

void add_benchmark_page(shell::DashboardParts& parts) {
    shell::PageEntry& entry = parts.pages[std::string(BENCHMARK_PAGE)];
    entry.render = render_benchmark;
    entry.make_state = [](PageHost&) -> std::unique_ptr<shell::PageState> {
        return std::make_unique<BenchmarkPageState>();
    };
}

}  // namespace quarvel::pages
