#pragma once

// Removals of installed applications, one after another. Two uninstallers of one
// program at once fail (Windows Installer answers 1618 to the second), so an
// application already queued or being removed is not queued again, and the process
// keeps one queue for all of its pages. The removals run in one background job at a
// time, started through the runner the queue is given (the application's pool).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/installed_apps.h"

namespace quarvel::apps {

class RemovalQueue : public std::enable_shared_from_this<RemovalQueue> {
public:
    using Remove = std::function<platform::Result(const InstalledApp&)>;
    // An activity-log entry; called on the queue's thread.
    using Log = std::function<void(const std::string& message, bool ok)>;

    struct Outcome {
        InstalledApp app;
        platform::Result result;
    };
    // Called on the queue's thread once every application of one enqueue is done.
    using BatchDone = std::function<void(const std::vector<Outcome>& outcomes)>;
    // Called on the queue's thread whenever what is queued or running changes.
    using Changed = std::function<void()>;

    // Where the queue is: the number-th of total removals queued since it was last
    // idle, and the name of the application being removed.
    struct Progress {
        std::size_t number = 0;
        std::size_t total = 0;
        std::string name;
        std::string id;
    };

    // Runs a job off the calling thread; the job holds the queue alive.
    using Runner = std::function<void(std::function<void()> job)>;
    // Asked on the job's thread before each removal: whether the application is
    // closing (then the rest of the queue is dropped rather than started).
    using StopAsked = std::function<bool()>;

    static std::shared_ptr<RemovalQueue> create(Log log, Runner runner, Remove remove = uninstall_app,
                                                StopAsked stop_asked = {});
    RemovalQueue(const RemovalQueue&) = delete;
    RemovalQueue& operator=(const RemovalQueue&) = delete;

    // Queues, in order, the applications that are neither queued nor being removed;
    // gives back those it queued. `done` hears of them alone, and not at all when
    // nothing was queued.
    std::vector<InstalledApp> enqueue(const std::vector<InstalledApp>& apps, BatchDone done);

    void set_changed(Changed changed);

    // Takes no more work and drops what has not started; the removal under way ends
    // on its own (its outcome is still logged and reported).
    void stop();

    // Queued or being removed.
    bool busy(const std::string& id) const;
    // Nothing while idle.
    std::optional<Progress> progress() const;

private:
    struct Batch {
        std::vector<Outcome> outcomes;
        std::size_t remaining = 0;
        BatchDone done;
    };
    struct Job {
        InstalledApp app;
        std::shared_ptr<Batch> batch;
    };

    RemovalQueue(Log log, Runner runner, Remove remove, StopAsked stop_asked);
    // The background job: removes until nothing is left or the queue stops.
    void drain();
    platform::Result remove_quietly(const InstalledApp& app) const;
    void notify_changed();

    const Log log_;
    const Runner runner_;
    const Remove remove_;
    const StopAsked stop_asked_;
    mutable std::mutex lock_;
    std::deque<Job> pending_;
    std::optional<InstalledApp> running_;
    std::set<std::string> busy_;
    std::size_t finished_ = 0;  // since the queue was last idle
    std::size_t queued_ = 0;    // since the queue was last idle
    Changed changed_;
    bool draining_ = false;  // a background job is removing
    bool stopping_ = false;
};

// "Uninstall '<name>': <message>".
std::string uninstall_log_text(const InstalledApp& app, const platform::Result& result);

}  // namespace quarvel::apps
