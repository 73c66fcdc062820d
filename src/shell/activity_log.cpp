#include "shell/activity_log.h"

#include <cstdio>
#include <mutex>

#include "platform/local_time.h"
#include "platform/platform.h"

namespace quarvel::shell {

std::string local_clock_text(std::chrono::system_clock::time_point moment) {
    const std::tm local = platform::local_time(moment);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

void ActivityLog::append(std::string message, bool ok) {
    append(ActivityEntry{local_clock_text(platform::now()), std::move(message), ok});
}

void ActivityLog::append(ActivityEntry entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

std::vector<ActivityEntry> ActivityLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<ActivityEntry> ActivityLog::newest(std::size_t count) const {
    std::lock_guard lock(mutex_);
    auto first = entries_.size() > count ? entries_.end() - static_cast<std::ptrdiff_t>(count) : entries_.begin();
    return {first, entries_.end()};
}

}  // namespace quarvel::shell
