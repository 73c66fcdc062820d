#include "platform/local_time.h"

#include <mutex>

namespace quarvel::platform {

std::tm local_time(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    // std::localtime fills one buffer shared by the whole process.
    static std::mutex buffer_lock;
    std::lock_guard lock(buffer_lock);
    if (const std::tm* converted = std::localtime(&seconds)) local = *converted;
    return local;
}

}  // namespace quarvel::platform
