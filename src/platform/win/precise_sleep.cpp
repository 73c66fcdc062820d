#include <windows.h>

#include <thread>

#include "platform/precise_sleep.h"
#include "platform/win/unique_handle.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace quarvel::platform {

namespace {

// One timer per thread: creating it costs more than the sleep being timed.
// Nothing where the system lacks high-resolution timers (before 1803, Wine).
HANDLE thread_timer() {
    thread_local UniqueHandle timer(
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    return timer.get();
}

}  // namespace

void precise_sleep(std::chrono::microseconds duration) {
    HANDLE timer = thread_timer();
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(duration.count()) * 10;  // relative, in 100 ns units
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0) {
        return;
    }
    std::this_thread::sleep_for(duration);
}

}  // namespace quarvel::platform
