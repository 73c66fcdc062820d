#include "apps/removal_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quarvel::apps {
namespace {

using platform::Result;

// Runs each job on a thread of its own, all joined at the end of the test.
class Threads {
public:
    RemovalQueue::Runner runner() {
        return [this](std::function<void()> job) {
            std::lock_guard guard(lock_);
            threads_.emplace_back(std::move(job));
        };
    }
    ~Threads() {
        std::lock_guard guard(lock_);
        for (auto& thread : threads_) thread.join();
    }

private:
    std::mutex lock_;
    std::vector<std::thread> threads_;
};

InstalledApp app(const std::string& name) { return {.id = "reg:HKLM:" + name, .name = name}; }

// A removal that waits until the test lets it finish, noting what ran and whether
// two ever ran at once.
class HeldRemovals {
public:
    RemovalQueue::Remove remove() {
        return [this](const InstalledApp& app) {
            std::unique_lock guard(lock_);
            started_.push_back(app.name);
            if (++running_ > 1) overlapped_ = true;
            changed_.notify_all();
            changed_.wait(guard, [&] { return released_ > finished_; });
            ++finished_;
            --running_;
            if (app.name == "throws") throw std::runtime_error("the uninstaller vanished");
            return Result{app.name != "fails", app.name == "fails" ? "exited with 1603" : "gone"};
        };
    }
    void wait_started(std::size_t count) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return started_.size() >= count; });
    }
    void release(int count = 1) {
        std::lock_guard guard(lock_);
        released_ += count;
        changed_.notify_all();
    }
    std::vector<std::string> started() {
        std::lock_guard guard(lock_);
        return started_;
    }
    bool overlapped() {
        std::lock_guard guard(lock_);
        return overlapped_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    int running_ = 0;
    int released_ = 0;
    int finished_ = 0;
    bool overlapped_ = false;
};

// Collects what reaches the log and the batches' ends, and waits for them.
class Heard {
public:
    RemovalQueue::Log log() {
        return [this](const std::string& message, bool ok) {
            std::lock_guard guard(lock_);
            log_.emplace_back(message, ok);
        };
    }
    RemovalQueue::BatchDone batch(const std::string& label) {
        return [this, label](const std::vector<RemovalQueue::Outcome>& outcomes) {
            std::lock_guard guard(lock_);
            std::string text = label + ":";
            for (const auto& outcome : outcomes) text += " " + outcome.app.name + (outcome.result.ok ? "+" : "-");
            batches_.push_back(text);
            done_.notify_all();
        };
    }
    std::vector<std::string> wait_batches(std::size_t count) {
        std::unique_lock guard(lock_);
        done_.wait(guard, [&] { return batches_.size() >= count; });
        return batches_;
    }
    std::vector<std::pair<std::string, bool>> log_entries() {
        std::lock_guard guard(lock_);
        return log_;
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    std::vector<std::pair<std::string, bool>> log_;
    std::vector<std::string> batches_;
};

TEST(RemovalQueue, RemovesOneAfterAnotherAndNeverQueuesAnAppTwice) {
    HeldRemovals removals;
    Heard heard;
    Threads threads;
    auto queue = RemovalQueue::create(heard.log(), threads.runner(), removals.remove());

    EXPECT_EQ(queue->enqueue({app("A"), app("B")}, heard.batch("first")).size(), 2u);
    removals.wait_started(1);
    // A second click on a running or a waiting app starts nothing.
    const std::vector<InstalledApp> second = queue->enqueue({app("A"), app("C"), app("B")}, heard.batch("second"));
    EXPECT_EQ(second, (std::vector<InstalledApp>{app("C")}));
    EXPECT_TRUE(queue->enqueue({app("C")}, heard.batch("never")).empty());
    EXPECT_TRUE(queue->busy(app("B").id));
    EXPECT_FALSE(queue->busy(app("D").id));
    const auto progress = queue->progress();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->number, 1u);
    EXPECT_EQ(progress->total, 3u);
    EXPECT_EQ(progress->name, "A");

    removals.release(3);
    EXPECT_EQ(heard.wait_batches(2), (std::vector<std::string>{"first: A+ B+", "second: C+"}));
    EXPECT_EQ(removals.started(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(removals.overlapped());
    EXPECT_EQ(heard.log_entries(), (std::vector<std::pair<std::string, bool>>{
                                       {"Uninstall 'A': gone", true},
                                       {"Uninstall 'B': gone", true},
                                       {"Uninstall 'C': gone", true}}));
}

TEST(RemovalQueue, AFailureOrARaisedErrorIsAnOutcomeAndTheQueueGoesOn) {
    HeldRemovals removals;
    Heard heard;
    Threads threads;
    auto queue = RemovalQueue::create(heard.log(), threads.runner(), removals.remove());
    queue->enqueue({app("fails"), app("throws"), app("B")}, heard.batch("batch"));
    removals.release(3);
    EXPECT_EQ(heard.wait_batches(1), (std::vector<std::string>{"batch: fails- throws- B+"}));
    EXPECT_EQ(heard.log_entries(), (std::vector<std::pair<std::string, bool>>{
                                       {"Uninstall 'fails': exited with 1603", false},
                                       {"Uninstall 'throws': the uninstaller vanished", false},
                                       {"Uninstall 'B': gone", true}}));
    // Once done, an app may be queued again (a failed one can be retried).
    queue->enqueue({app("fails")}, heard.batch("retry"));
    removals.release();
    EXPECT_EQ(heard.wait_batches(2).back(), "retry: fails-");
}

TEST(RemovalQueue, StoppingDropsWhatHasNotStartedAndLetsTheRunningRemovalEnd) {
    HeldRemovals removals;
    Heard heard;
    {
        Threads threads;
        auto queue = RemovalQueue::create(heard.log(), threads.runner(), removals.remove());
        queue->enqueue({app("A"), app("B")}, heard.batch("batch"));
        removals.wait_started(1);
        queue->stop();
        EXPECT_TRUE(queue->enqueue({app("C")}, heard.batch("late")).empty());
        removals.release();
    }
    EXPECT_EQ(removals.started(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(heard.log_entries(), (std::vector<std::pair<std::string, bool>>{{"Uninstall 'A': gone", true}}));
}

TEST(RemovalQueue, AClosingApplicationStartsNoFurtherRemoval) {
    HeldRemovals removals;
    Heard heard;
    std::atomic<bool> closing{false};
    {
        Threads threads;
        auto queue = RemovalQueue::create(heard.log(), threads.runner(), removals.remove(), [&] { return closing.load(); });
        queue->enqueue({app("A"), app("B")}, heard.batch("batch"));
        removals.wait_started(1);
        closing = true;
        removals.release(2);
    }
    EXPECT_EQ(removals.started(), (std::vector<std::string>{"A"}));
}

}  // namespace
}  // namespace quarvel::apps
