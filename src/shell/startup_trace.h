#pragma once

// What ran while the program started, and for how long: named phases on one
// clock counted from the moment the operating system created the process, so
// the time to the first frame and from sign-in to the dashboard is seen, not
// guessed. Kept for the whole run; the measurement mode writes it out.

#include <string>
#include <vector>

namespace quarvel::shell {

struct TracedSpan {
    std::string name;
    double start_ms = 0;  // since the process was created
    double duration_ms = 0;
};

class StartupTrace {
public:
    StartupTrace();
    // Milliseconds since the process was created, finer than the system's own figure.
    double now_ms() const;
    void add(std::string name, double start_ms, double duration_ms);
    // The spans in the order they began.
    std::vector<TracedSpan> spans() const;
    // The spans that began within [from_ms, to_ms].
    std::vector<TracedSpan> spans_between(double from_ms, double to_ms) const;

private:
    double created_to_anchor_ms_ = 0;
    long long anchor_ns_ = 0;
    std::vector<TracedSpan> spans_;
};

// The one trace of this process (UI thread only).
StartupTrace& startup_trace();

// Records the time from its making to its end as one span of the process's trace.
class TracedPhase {
public:
    explicit TracedPhase(std::string name);
    ~TracedPhase();
    TracedPhase(const TracedPhase&) = delete;
    TracedPhase& operator=(const TracedPhase&) = delete;

private:
    std::string name_;
    double start_ms_;
};

}  // namespace quarvel::shell
