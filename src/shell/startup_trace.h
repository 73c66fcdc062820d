#pragma once

// What ran while the program started, and for how long: named phases on one
// clock counted from the moment the operating system created the process, so
// the time to the first frame and from sign-in to the dashboard is seen, not
// guessed. Kept for the whole run; the measurement mode writes it out.
//
// The system gives a process's age only coarsely (to 10 ms on Linux). A launcher
// that times the start (the start-up benchmark) reads the steady clock just before
// it starts the program and passes the reading in nanoseconds as
// STARTUP_LAUNCH_VARIABLE; the trace counts from there when the system's own
// figure agrees with it, so a process started later that inherited the variable
// falls back to its own age.

#include <optional>
#include <string>
#include <vector>

namespace quarvel::shell {

inline constexpr const char* STARTUP_LAUNCH_VARIABLE = "QUARVEL_LAUNCHED_AT_NS";

// The steady clock's reading in nanoseconds, as a launcher passes it on.
long long steady_clock_ns();

// The process's age in milliseconds at the steady clock's reading `now_ns`: counted
// from the launcher's reading when one is given and it agrees with the system's
// coarse age to within that figure's own grain, else the coarse age (0 without one).
double process_age_ms(long long now_ns, std::optional<long long> launched_ns, std::optional<double> coarse_age_ms);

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
