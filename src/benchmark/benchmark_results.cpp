#include "benchmark/benchmark_results.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "store/app_settings.h"

namespace quarvel::benchmark {

namespace {

constexpr std::string_view MINUS = "\xE2\x88\x92";  // U+2212

struct ShortName {
    std::string_view key;
    std::string_view name;
};
// The order highlights are picked in: what a gamer feels first.
constexpr std::array<ShortName, 11> HIGHLIGHT_ORDER{{
    {"fps_avg", "FPS"},
    {"fps_low1", "1% lows"},
    {"latency_avg", "latency"},
    {"ping", "ping"},
    {"latency_p99", "latency spikes"},
    {"idle_cpu", "background CPU"},
    {"processes", "processes"},
    {"ram_used", "RAM used"},
    {"cpu_multi", "multi-core"},
    {"cpu_single", "single-core"},
    {"memory", "memory speed"},
}};

std::string group_thousands(const std::string& number) {
    const std::size_t sign = (!number.empty() && number[0] == '-') ? 1 : 0;
    const std::size_t point = std::min(number.find('.'), number.size());
    std::string whole = number.substr(sign, point - sign);
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(whole.size()) - 3; at > 0; at -= 3) {
        whole.insert(static_cast<std::size_t>(at), " ");
    }
    return number.substr(0, sign) + whole + number.substr(point);
}

const ComparisonRow* row_for(const std::vector<ComparisonRow>& rows, std::string_view key) {
    auto found = std::find_if(rows.begin(), rows.end(), [&](const ComparisonRow& row) { return row.key == key; });
    return found == rows.end() ? nullptr : &*found;
}

std::string highlight_text(const ComparisonRow& row, std::string_view short_name) {
    const double magnitude = std::abs(row.diff);
    if (row.unit == "ms") {
        const int decimals = magnitude >= 0.1 ? 1 : 2;
        return std::string(MINUS) + platform::fixed_decimals(magnitude, decimals) + " ms " + std::string(short_name);
    }
    if (row.key == "processes") {
        return std::string(MINUS) + platform::fixed_decimals(magnitude, 0) + " " + std::string(short_name);
    }
    return signed_pct(row.pct) + " " + std::string(short_name);
}

// Keeps a member only when `fits` says its type is right.
template <class Fits>
void drop_unless(Json& data, const char* key, Fits fits) {
    if (data.contains(key) && !fits(data[key])) data.erase(key);
}

}  // namespace

const MetricInfo* find_metric(std::string_view key) {
    auto found = std::find_if(METRICS.begin(), METRICS.end(), [&](const MetricInfo& m) { return m.key == key; });
    return found == METRICS.end() ? nullptr : &*found;
}

Noise noise_for(std::string_view key) {
    auto found = std::find_if(NOISE.begin(), NOISE.end(), [&](const Noise& n) { return n.key == key; });
    return found == NOISE.end() ? Noise{key, NOISE_PCT, 0.0} : *found;
}

std::string_view verdict_word(Verdict verdict) {
    switch (verdict) {
        case Verdict::Better: return "better";
        case Verdict::Worse: return "worse";
        case Verdict::Same: break;
    }
    return "same";
}

std::optional<double> metric_value(const Json& record, std::string_view key) {
    if (!record.is_object()) return std::nullopt;
    const auto metrics = record.find("metrics");
    if (metrics == record.end() || !metrics->is_object()) return std::nullopt;
    const auto value = metrics->find(std::string(key));
    if (value == metrics->end() || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

long long record_score(const Json& record) {
    if (!record.is_object()) return 0;
    const auto score = record.find("score");
    if (score == record.end() || !score->is_number()) return 0;
    return static_cast<long long>(std::llround(score->get<double>()));
}

long long overall_score(const Json& metrics) {
    double total = 0.0;
    double weight = 0.0;
    for (const ScoreReference& ref : SCORE_REFERENCE) {
        if (!metrics.is_object()) break;
        const auto found = metrics.find(std::string(ref.key));
        if (found == metrics.end() || !found->is_number()) continue;
        const double v = found->get<double>();
        if (v == 0.0) continue;
        const double ratio = find_metric(ref.key)->higher_is_better ? v / ref.reference : ref.reference / std::max(v, 0.001);
        total += std::min(ratio, SCORE_RATIO_CAP) * ref.weight;
        weight += ref.weight;
    }
    if (weight == 0.0) return 0;
    // nearbyint rounds in the default mode, to nearest with ties to even.
    return static_cast<long long>(std::nearbyint(1000.0 * total / weight));
}

std::vector<ComparisonRow> compare(const Json& before, const Json& after) {
    std::vector<ComparisonRow> rows;
    for (const MetricInfo& metric : METRICS) {
        const auto b = metric_value(before, metric.key);
        const auto a = metric_value(after, metric.key);
        if (!b || !a) continue;
        ComparisonRow row;
        row.key = metric.key;
        row.label = metric.label;
        row.unit = metric.unit;
        row.decimals = metric.decimals;
        row.before = *b;
        row.after = *a;
        row.pct = *b == 0.0 ? 0.0 : (*a - *b) / *b * 100.0;
        row.diff = *a - *b;
        row.better_pct = metric.higher_is_better ? row.pct : -row.pct;
        const Noise noise = noise_for(metric.key);
        if (std::abs(row.pct) < noise.relative_pct || std::abs(row.diff) < noise.absolute) {
            row.verdict = Verdict::Same;
        } else {
            row.verdict = row.better_pct > 0.0 ? Verdict::Better : Verdict::Worse;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string fmt_value(double value, std::string_view unit, int decimals) {
    const std::string number = group_thousands(platform::fixed_decimals(value, decimals));
    if (unit == "%") return number + "%";
    return platform::trim(number + " " + std::string(unit));
}

std::string signed_pct(double pct) {
    return std::string(pct > 0.0 ? "+" : MINUS) + platform::fixed_decimals(std::abs(pct), 0) + "%";
}

std::vector<std::string> headline(const std::vector<ComparisonRow>& rows) {
    std::vector<std::string> texts;
    for (const ShortName& entry : HIGHLIGHT_ORDER) {
        if (texts.size() == HIGHLIGHT_LIMIT) break;
        const ComparisonRow* row = row_for(rows, entry.key);
        if (row && row->verdict == Verdict::Better) texts.push_back(highlight_text(*row, entry.name));
    }
    return texts;
}

// ---------------------------------------------------------------- benchmark.json

std::filesystem::path data_file() { return store::config_dir() / "benchmark.json"; }

Json load_data() {
    auto stored = store::read_json_file(data_file());
    if (!stored || !stored->is_object()) return Json::object();
    Json data = std::move(*stored);
    // One damaged member must not block every later run: it reads as absent, and
    // the next store rewrites it.
    drop_unless(data, "history", [](const Json& v) { return v.is_array(); });
    drop_unless(data, "baseline", [](const Json& v) { return v.is_object(); });
    drop_unless(data, "latest", [](const Json& v) { return v.is_object(); });
    return data;
}

bool save_data(Json& data) {
    Json history = data.contains("history") && data["history"].is_array() ? data["history"] : Json::array();
    if (history.size() > HISTORY_LIMIT) {
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - HISTORY_LIMIT));
    }
    data["history"] = std::move(history);
    const std::filesystem::path file = data_file();
    return store::write_json_file_atomic(file, data);
}

StoreOutcome store_result(std::string_view kind, const Json& result) {
    Json data = load_data();
    if (kind == "before") {
        data["baseline"] = result;
        data.erase("latest");
    } else {
        data["latest"] = result;
    }
    Json entry;
    entry["kind"] = kind;
    for (const auto& [key, value] : result.items()) {
        if (key != "kind") entry[key] = value;
    }
    if (!data.contains("history")) data["history"] = Json::array();
    data["history"].push_back(std::move(entry));
    const bool saved = save_data(data);
    return {std::move(data), saved};
}

}  // namespace quarvel::benchmark
