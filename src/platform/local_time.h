#pragma once

#include <chrono>
#include <ctime>

namespace quarvel::platform {

// The calendar fields of a moment in the local time zone; safe on any thread.
std::tm local_time(std::chrono::system_clock::time_point moment);

}  // namespace quarvel::platform
