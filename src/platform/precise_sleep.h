#pragma once

// A sleep as short as the system can time it, for measuring timer latency. A plain
// Sleep(1) on Windows waits for the next 15.6 ms scheduler tick unless some program
// raised the timer resolution, so the lateness would measure the tick rather than
// the machine: Windows sleeps on a high-resolution waitable timer instead (1803 and
// later), which needs no process-wide timeBeginPeriod that would change the very
// timer behaviour being measured. Real time, never the seam's clock.

#include <chrono>

namespace quarvel::platform {

void precise_sleep(std::chrono::microseconds duration);

}  // namespace quarvel::platform
