#include "apps/removal_queue.h"

#include <exception>
#include <utility>

namespace quarvel::apps {

std::string uninstall_log_text(const InstalledApp& app, const platform::Result& result) {
    return "Uninstall '" + app.name + "': " + result.message;
}

RemovalQueue::RemovalQueue(Log log, Runner runner, Remove remove, StopAsked stop_asked)
    : log_(std::move(log)), runner_(std::move(runner)), remove_(std::move(remove)), stop_asked_(std::move(stop_asked)) {}

std::shared_ptr<RemovalQueue> RemovalQueue::create(Log log, Runner runner, Remove remove, StopAsked stop_asked) {
    return std::shared_ptr<RemovalQueue>(
        new RemovalQueue(std::move(log), std::move(runner), std::move(remove), std::move(stop_asked)));
}

void RemovalQueue::stop() {
    std::lock_guard guard(lock_);
    stopping_ = true;
    pending_.clear();
}

std::vector<InstalledApp> RemovalQueue::enqueue(const std::vector<InstalledApp>& apps, BatchDone done) {
    std::vector<InstalledApp> queued;
    bool start = false;
    {
        std::lock_guard guard(lock_);
        if (stopping_) return queued;
        auto batch = std::make_shared<Batch>();
        batch->done = std::move(done);
        for (const InstalledApp& app : apps) {
            if (!busy_.insert(app.id).second) continue;
            pending_.push_back({app, batch});
            queued.push_back(app);
        }
        if (queued.empty()) return queued;
        batch->remaining = queued.size();
        queued_ += queued.size();
        start = !std::exchange(draining_, true);
    }
    if (start) runner_([self = shared_from_this()] { self->drain(); });
    notify_changed();
    return queued;
}

void RemovalQueue::set_changed(Changed changed) {
    std::lock_guard guard(lock_);
    changed_ = std::move(changed);
}

bool RemovalQueue::busy(const std::string& id) const {
    std::lock_guard guard(lock_);
    return busy_.count(id) > 0;
}

std::optional<RemovalQueue::Progress> RemovalQueue::progress() const {
    std::lock_guard guard(lock_);
    if (!running_) return std::nullopt;
    return Progress{finished_ + 1, queued_, running_->name, running_->id};
}

void RemovalQueue::notify_changed() {
    Changed changed;
    {
        std::lock_guard guard(lock_);
        changed = changed_;
    }
    if (changed) changed();
}

// A removal that raises still ends as a failure with its text, and the queue goes on.
platform::Result RemovalQueue::remove_quietly(const InstalledApp& app) const {
    try {
        return remove_(app);
    } catch (const std::exception& failure) {
        return {false, failure.what()};
    }
}

void RemovalQueue::drain() {
    std::unique_lock guard(lock_);
    while (!stopping_ && !pending_.empty()) {
        if (stop_asked_ && stop_asked_()) {
            stopping_ = true;
            pending_.clear();
            break;
        }
        Job job = std::move(pending_.front());
        pending_.pop_front();
        running_ = job.app;
        guard.unlock();
        notify_changed();

        const platform::Result result = remove_quietly(job.app);
        if (log_) log_(uninstall_log_text(job.app, result), result.ok);

        guard.lock();
        running_.reset();
        busy_.erase(job.app.id);
        ++finished_;
        if (pending_.empty()) finished_ = queued_ = 0;
        job.batch->outcomes.push_back({job.app, result});
        const bool batch_over = --job.batch->remaining == 0;
        guard.unlock();
        if (batch_over && job.batch->done) job.batch->done(job.batch->outcomes);
        notify_changed();
        guard.lock();
    }
    draining_ = false;
}

}  // namespace quarvel::apps
