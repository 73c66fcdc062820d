#pragma once

// The application's one pool of worker threads for slow work (commands, registry,
// network, file scans). At most `max_threads` run at once; more jobs wait in order.
// Threads start when work arrives and are all joined when the pool shuts down, so
// no thread outlives the application unnoticed. A job never waits for another job
// of the pool: with every thread waiting, the job they wait for would never start.
//
// Shutting down stops taking work, drops the jobs that have not started, asks the
// running ones to stop (they look at stop_requested() between steps) and waits a
// bounded time for them. A job still inside a console tool when the time is up
// keeps its thread; shut_down says so, and the caller decides what to do (the
// desktop lets the process end, which ends that thread and, through the tool's
// job object, the tool).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarvel::shell {

// Enough for the pages' slow jobs side by side without a machine full of threads.
inline constexpr std::size_t DEFAULT_WORK_THREADS = 8;

class WorkPool {
public:
    explicit WorkPool(std::size_t max_threads);
    // Shuts down without a time limit: every thread is joined.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Queues a job; false, with the job dropped, once shutting down has begun.
    bool submit(std::function<void()> job);

    // The first half of shutting down, for a window that waits for its work while it
    // still shows: takes no more work, drops the jobs that have not started and asks
    // the running ones to stop. Waits for nothing.
    void request_stop();

    // Requests the stop; true when every thread finished and was joined within `limit`.
    bool shut_down(std::chrono::milliseconds limit);

    // Jobs queued or running now.
    std::size_t pending() const;

    // For a running job: whether its pool is shutting down. False outside a pool.
    static bool stop_requested();
    // For a running job: stop_requested() of its pool, callable from any thread the
    // job starts and joins itself (always false outside a pool).
    static std::function<bool()> stop_check();

private:
    void serve();

    const std::size_t max_threads_;
    mutable std::mutex mutex_;
    std::condition_variable work_arrived_;
    std::condition_variable job_finished_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::atomic<bool> stop_{false};  // stopping_, for jobs that ask without the lock
};

}  // namespace quarvel::shell
