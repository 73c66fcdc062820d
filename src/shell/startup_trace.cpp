#include "shell/startup_trace.h"

#include <algorithm>
#include <chrono>

#include "platform/process_stats.h"

namespace quarvel::shell {

namespace {

long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The system tells the process's age coarsely (to 10 ms on Linux); it is read once
// and a steady clock counts on from there.
StartupTrace::StartupTrace() : anchor_ns_(steady_ns()) {
    const auto age = platform::process_age();
    created_to_anchor_ms_ = age ? static_cast<double>(age->count()) : 0.0;
}

double StartupTrace::now_ms() const { return created_to_anchor_ms_ + static_cast<double>(steady_ns() - anchor_ns_) / 1e6; }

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
