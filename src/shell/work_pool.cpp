#include "shell/work_pool.h"

#include <algorithm>

namespace quarvel::shell {

namespace {

// The stop flag of the pool whose thread this is, for stop_requested().
thread_local const std::atomic<bool>* current_stop = nullptr;

}  // namespace

WorkPool::WorkPool(std::size_t max_threads) : max_threads_(std::max<std::size_t>(max_threads, 1)) {}

WorkPool::~WorkPool() {
    shut_down(std::chrono::milliseconds::max());
}

bool WorkPool::submit(std::function<void()> job) {
    if (!job) return false;
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
    if (idle_ == 0 && threads_.size() < max_threads_) {
        threads_.emplace_back([this] { serve(); });
    } else {
        work_arrived_.notify_one();
    }
    return true;
}

void WorkPool::serve() {
    current_stop = &stop_;
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        work_arrived_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_) return;
        auto job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        job();  // the jobs catch their own errors (PageHost::bg)
        job = nullptr;  // what it holds goes before the count says it is done
        lock.lock();
        --running_;
        job_finished_.notify_all();
    }
}

void WorkPool::request_stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        stop_ = true;
        dropped.swap(queue_);
    }
    work_arrived_.notify_all();
    // What the dropped jobs hold goes here, outside the lock.
}

bool WorkPool::shut_down(std::chrono::milliseconds limit) {
    request_stop();
    std::unique_lock lock(mutex_);
    const bool finished = limit == std::chrono::milliseconds::max()
                              ? (job_finished_.wait(lock, [this] { return running_ == 0; }), true)
                              : job_finished_.wait_for(lock, limit, [this] { return running_ == 0; });
    if (!finished) return false;
    std::vector<std::thread> threads = std::move(threads_);
    threads_.clear();
    lock.unlock();
    for (auto& thread : threads) thread.join();
    return true;
}

std::size_t WorkPool::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size() + running_;
}

bool WorkPool::stop_requested() { return current_stop != nullptr && current_stop->load(); }

std::function<bool()> WorkPool::stop_check() {
    return [stop = current_stop] { return stop != nullptr && stop->load(); };
}

}  // namespace quarvel::shell
