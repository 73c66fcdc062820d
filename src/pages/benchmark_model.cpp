#include "pages/benchmark_model.h"

#include <cmath>

#include "benchmark/card_layout.h"
#include "platform/text.h"
#include "shell/config.h"

namespace quarvel::pages {

using benchmark::ComparisonRow;
using benchmark::Verdict;

namespace {

constexpr std::string_view ARROW = "\xE2\x86\x92";
constexpr std::string_view MIDDLE_DOT = "\xC2\xB7";

bool has_object(const Json& data, const char* key) { return data.is_object() && data.contains(key) && data[key].is_object(); }

std::string verdict_color(Verdict verdict) {
    switch (verdict) {
        case Verdict::Better: return std::string(config::COLOR_SUCCESS);
        case Verdict::Worse: return std::string(config::COLOR_DANGER);
        case Verdict::Same: break;
    }
    return std::string(config::COLOR_TEXT_FAINT);
}

}  // namespace

BenchScreen choose_bench_screen(bool running, const Json& data) {
    if (running) return BenchScreen::Running;
    if (!has_object(data, "baseline")) return BenchScreen::Intro;
    return has_object(data, "latest") ? BenchScreen::Result : BenchScreen::Waiting;
}

// ---------------------------------------------------------------- run state

bool BenchRun::start(std::string_view kind) {
    std::lock_guard guard(lock_);
    if (state_.running) return false;
    stop_ = std::make_shared<benchmark::StopFlag>();
    state_ = Snapshot{.running = true, .kind = std::string(kind), .progress = {0.0, std::string(BENCH_STARTING)}};
    return true;
}

void BenchRun::report(double fraction, std::string_view stage) {
    std::lock_guard guard(lock_);
    state_.progress = {fraction, std::string(stage)};
}

void BenchRun::cancel() {
    std::lock_guard guard(lock_);
    if (!state_.running || !stop_) return;
    stop_->set();
    state_.cancelling = true;
}

void BenchRun::finish(std::optional<std::string> error) {
    std::lock_guard guard(lock_);
    state_.running = false;
    state_.cancelling = false;
    state_.error = std::move(error);
}

BenchRun::Snapshot BenchRun::snapshot() const {
    std::lock_guard guard(lock_);
    return state_;
}

std::shared_ptr<benchmark::StopFlag> BenchRun::stop_flag() const {
    std::lock_guard guard(lock_);
    return stop_;
}

std::string running_stage_text(const BenchRun::Snapshot& run) {
    return run.cancelling ? std::string(BENCH_CANCELLING) : run.progress.stage;
}

std::string running_title(std::string_view kind) { return "Running " + std::string(kind) + " test..."; }

std::string percent_text(double fraction) {
    return std::to_string(static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0))) + "%";
}

// ---------------------------------------------------------------- stored runs

std::string bench_when(const Json& result) { return benchmark::record_when(result); }

std::vector<SummaryCell> summary_cells(const Json& result) {
    std::vector<SummaryCell> cells;
    for (std::string_view key : SUMMARY_METRICS) {
        const benchmark::MetricInfo* metric = benchmark::find_metric(key);
        const auto value = benchmark::metric_value(result, key);
        cells.push_back({std::string(metric->label),
                         value ? benchmark::fmt_value(*value, metric->unit, metric->decimals) : "n/a"});
    }
    return cells;
}

std::string saved_line(const Json& baseline) {
    return bench_when(baseline) + "  " + std::string(MIDDLE_DOT) + "  Quarvel Score " +
           std::to_string(benchmark::record_score(baseline));
}

std::vector<MeasurementLine> measurement_lines(const Json& baseline, const Json& latest) {
    std::vector<MeasurementLine> lines;
    for (const ComparisonRow& row : benchmark::compare(baseline, latest)) {
        lines.push_back({row.label,
                         benchmark::fmt_value(row.before, row.unit, row.decimals) + "  " + std::string(ARROW) + "  " +
                             benchmark::fmt_value(row.after, row.unit, row.decimals),
                         row.verdict == Verdict::Same ? "no change" : benchmark::signed_pct(row.pct),
                         verdict_color(row.verdict)});
    }
    return lines;
}

ResultTexts result_texts(const Json& baseline, const Json& latest) {
    ResultTexts texts;
    const auto highlights = benchmark::headline(benchmark::compare(baseline, latest));
    if (highlights.empty()) {
        texts.highlights = "No change beyond normal run-to-run noise. Try applying more tweaks, then test again.";
        texts.highlights_color = std::string(config::COLOR_TEXT_DIM);
    } else {
        for (const std::string& text : highlights) {
            if (!texts.highlights.empty()) texts.highlights += "  " + std::string(MIDDLE_DOT) + "  ";
            texts.highlights += text;
        }
        texts.highlights_color = std::string(config::COLOR_SUCCESS);
    }
    texts.score = "Quarvel Score " + std::to_string(benchmark::record_score(baseline)) + " " + std::string(ARROW) + " " +
                  std::to_string(benchmark::record_score(latest));
    texts.before_when = "Before: " + bench_when(baseline);
    texts.after_when = "After:  " + bench_when(latest);
    return texts;
}

// ---------------------------------------------------------------- finishing, saving

FinishedEntry finished_entry(std::string_view kind, const Json& record, bool saved) {
    const std::string finished =
        "Benchmark (" + std::string(kind) + ") finished: Quarvel Score " + std::to_string(benchmark::record_score(record));
    if (saved) return {finished, true};
    return {finished + ", but the result couldn't be saved to benchmark.json.", false};
}

std::string card_file_name(int year, int month, int day) {
    char text[48];
    std::snprintf(text, sizeof text, "Quarvel-benchmark-%04d%02d%02d.png", year, month, day);
    return text;
}

std::filesystem::path card_save_folder(const std::filesystem::path& home) {
    std::error_code error;
    const std::filesystem::path desktop = home / "Desktop";
    return std::filesystem::is_directory(desktop, error) ? desktop : home;
}

StatusLine saved_card_status(const std::filesystem::path& path) {
    return {"Saved to " + platform::path_utf8(path), std::string(config::COLOR_SUCCESS)};
}

StatusLine unsaved_card_status(std::string_view error) {
    return {"Couldn't save: " + std::string(error), std::string(config::COLOR_DANGER)};
}

StatusLine copied_status() {
    return {"Copied, paste it with your screenshot or video.", std::string(config::COLOR_SUCCESS)};
}

}  // namespace quarvel::pages
