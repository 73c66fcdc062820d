#include "shell/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace quarvel::shell {
namespace {

using std::chrono::milliseconds;

// Counts jobs in and lets them go when told.
class Gate {
public:
    void enter() {
        std::unique_lock lock(mutex_);
        ++inside_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void wait_for_inside(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return inside_ >= count; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
    bool open_ = false;
};

TEST(WorkPool, RunsEveryJobOnAtMostItsThreadsAndJoinsThemAtShutDown) {
    WorkPool pool(2);
    Gate gate;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> done{0};
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(pool.submit([&] {
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            gate.enter();
            ++done;
        }));
    }
    gate.wait_for_inside(2);
    EXPECT_EQ(pool.pending(), 6u);  // two run, four wait their turn
    gate.open();
    while (pool.pending() != 0) std::this_thread::yield();
    EXPECT_TRUE(pool.shut_down(milliseconds(1000)));
    EXPECT_EQ(done, 6);
    EXPECT_LE(threads.size(), 2u);
    EXPECT_FALSE(pool.submit([] {}));  // closed for work
}

TEST(WorkPool, ShutDownDropsWaitingJobsAndStopsTheOnesThatAskForIt) {
    WorkPool pool(1);
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> waiting_job_ran{false};
    pool.submit([&] {
        started = true;
        while (!WorkPool::stop_requested()) std::this_thread::yield();
        stopped = true;
    });
    pool.submit([&] { waiting_job_ran = true; });
    while (!started) std::this_thread::yield();
    EXPECT_FALSE(WorkPool::stop_requested());  // outside a pool: never
    EXPECT_TRUE(pool.shut_down(milliseconds(5000)));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(waiting_job_ran);
}

TEST(WorkPool, ShutDownGivesUpOnAJobThatDoesNotFinishInTime) {
    auto gate = std::make_shared<Gate>();
    auto pool = std::make_unique<WorkPool>(1);
    pool->submit([gate] { gate->enter(); });  // as a console tool that ignores the stop request
    gate->wait_for_inside(1);
    EXPECT_FALSE(pool->shut_down(milliseconds(20)));
    // Once the job ends after all, the pool joins its thread as usual.
    gate->open();
    EXPECT_TRUE(pool->shut_down(milliseconds(5000)));
}

// A window that is closing asks first and waits on its own event loop; a helper
// thread of the job (a follower of another process) sees the request too.
TEST(WorkPool, AStopRequestWaitsForNothingAndReachesTheJobsOwnHelperThreads) {
    WorkPool pool(1);
    std::atomic<bool> helper_saw_stop{false};
    std::atomic<bool> started{false};
    pool.submit([&] {
        std::thread helper([&, stopping = WorkPool::stop_check()] {
            started = true;
            while (!stopping()) std::this_thread::yield();
            helper_saw_stop = true;
        });
        helper.join();
    });
    while (!started) std::this_thread::yield();
    EXPECT_FALSE(WorkPool::stop_check()()) << "outside a pool: never";
    pool.request_stop();
    EXPECT_FALSE(pool.submit([] {})) << "no work is taken once stopping";
    EXPECT_TRUE(pool.shut_down(milliseconds(5000)));
    EXPECT_TRUE(helper_saw_stop);
}

}  // namespace
}  // namespace quarvel::shell
