#pragma once

// Figures about the running process itself: its id, and for the program's
// measurement mode its age and memory.

#include <chrono>
#include <cstdint>
#include <optional>

namespace quarvel::platform {

// Time since the operating system created this process.
std::optional<std::chrono::milliseconds> process_age();
// Memory of this process that is resident in RAM now (the working set on Windows).
std::optional<std::uint64_t> resident_memory_bytes();
std::uint32_t current_process_id();

}  // namespace quarvel::platform
