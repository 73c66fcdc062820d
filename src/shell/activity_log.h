#pragma once

// What the user did in this run, newest last. Pages append from their worker
// threads while the Home page reads on the UI thread, so the log has its own lock:
// each append adds one whole entry and a reader takes a copy. In memory only.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace quarvel::shell {

struct ActivityEntry {
    std::string time;  // local "HH:MM", 24-hour
    std::string message;
    bool ok = true;
};

// "HH:MM" of a moment in local time.
std::string local_clock_text(std::chrono::system_clock::time_point moment);

class ActivityLog {
public:
    // Stamped with the platform clock's local time.
    void append(std::string message, bool ok);
    void append(ActivityEntry entry);
    std::vector<ActivityEntry> entries() const;
    // At most `count` entries, the newest last.
    std::vector<ActivityEntry> newest(std::size_t count) const;

private:
    mutable std::mutex mutex_;
    std::vector<ActivityEntry> entries_;
};

}  // namespace quarvel::shell
