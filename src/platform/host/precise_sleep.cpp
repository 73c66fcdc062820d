// nanosleep, behind sleep_for, already sleeps on a high-resolution timer here.

#include "platform/precise_sleep.h"

#include <thread>

namespace quarvel::platform {

void precise_sleep(std::chrono::microseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace quarvel::platform
