#include "shell/startup_trace.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/process_stats.h"

namespace quarvel::shell {

namespace {

// The coarse age is cut to whole ticks of the system's clock (10 ms on Linux, up to
// 16 ms on Windows) at both of its ends.
constexpr double COARSE_AGE_GRAIN_MS = 2 * 16.0;

std::optional<long long> launched_at_ns() {
    const char* text = std::getenv(STARTUP_LAUNCH_VARIABLE);
    if (text == nullptr || *text == '\0') return std::nullopt;
    long long ns = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, ns);
    if (error != std::errc() || stop != end) return std::nullopt;
    return ns;
}

}  // namespace

long long steady_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double process_age_ms(long long now_ns, std::optional<long long> launched_ns, std::optional<double> coarse_age_ms) {
    if (launched_ns && coarse_age_ms && *launched_ns <= now_ns) {
        const double fine = static_cast<double>(now_ns - *launched_ns) / 1e6;
        if (std::abs(fine - *coarse_age_ms) <= COARSE_AGE_GRAIN_MS) return fine;
    }
    return coarse_age_ms.value_or(0.0);
}

// The age is taken once; a steady clock counts on from there.
StartupTrace::StartupTrace() : anchor_ns_(steady_clock_ns()) {
    const auto age = platform::process_age();
    created_to_anchor_ms_ = process_age_ms(anchor_ns_, launched_at_ns(),
                                           age ? std::optional<double>(static_cast<double>(age->count())) : std::nullopt);
}

double StartupTrace::now_ms() const {
    return created_to_anchor_ms_ + static_cast<double>(steady_clock_ns() - anchor_ns_) / 1e6;
}

void StartupTrace::add(std::string name, double start_ms, double duration_ms) {
    TracedSpan span{std::move(name), start_ms, duration_ms};
    // Spans end in nested order; keep them in the order they began.
    auto place = std::upper_bound(spans_.begin(), spans_.end(), span.start_ms,
                                  [](double start, const TracedSpan& other) { return start < other.start_ms; });
    spans_.insert(place, std::move(span));
}

std::vector<TracedSpan> StartupTrace::spans() const { return spans_; }

std::vector<TracedSpan> StartupTrace::spans_between(double from_ms, double to_ms) const {
    std::vector<TracedSpan> found;
    std::copy_if(spans_.begin(), spans_.end(), std::back_inserter(found),
                 [&](const TracedSpan& span) { return span.start_ms >= from_ms && span.start_ms <= to_ms; });
    return found;
}

StartupTrace& startup_trace() {
    static StartupTrace trace;
    return trace;
}

TracedPhase::TracedPhase(std::string name) : name_(std::move(name)), start_ms_(startup_trace().now_ms()) {}

TracedPhase::~TracedPhase() {
    StartupTrace& trace = startup_trace();
    trace.add(std::move(name_), start_ms_, trace.now_ms() - start_ms_);
}

}  // namespace quarvel::shell
