// The simulated PC's clock: the real one, or a manual clock that only moves when a
// test advances it or something sleeps, so timed logic runs at once in tests.

#include <thread>

#include "platform/sim/sim_parts.h"

namespace quarvel::platform::sim {

std::chrono::system_clock::time_point SimClock::now() {
    if (pc_.options_.real_clock) return std::chrono::system_clock::now();
    std::lock_guard guard(pc_.mutex_);
    return pc_.manual_now_;
}

std::chrono::steady_clock::time_point SimClock::steady_now() {
    if (pc_.options_.real_clock) return std::chrono::steady_clock::now();
    std::lock_guard guard(pc_.mutex_);
    return pc_.manual_steady_;
}

void SimClock::sleep_for(std::chrono::milliseconds duration) {
    if (pc_.options_.real_clock) {
        std::this_thread::sleep_for(duration);
        return;
    }
    std::lock_guard guard(pc_.mutex_);
    pc_.sleeps_.push_back(duration);
    pc_.manual_now_ += duration;
    pc_.manual_steady_ += duration;
}

void SimPc::advance(std::chrono::milliseconds duration) {
    std::lock_guard guard(mutex_);
    manual_now_ += duration;
    manual_steady_ += duration;
}

std::vector<std::chrono::milliseconds> SimPc::sleeps() {
    std::lock_guard guard(mutex_);
    return sleeps_;
}

}  // namespace quarvel::platform::sim
