// The worker pool: jobs queued from many threads, stop while busy, join and a fresh start, and
// threads that the system refuses; the result queue that brings work back to the owner's thread.
#include <gtest/gtest.h>

#include "util/Worker.h"

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises the pool's life cycle: start, post, stop, join, restart and destruction. Jobs record
// their effects in locals of the test, and the results are read after the pool has been joined or
// destroyed, when no job can still be running. Where timing matters, promises hold a job in place
// instead of sleeps. One test passes its own thread launcher to the constructor, so that refused
// threads can be simulated.
TEST(Worker, RunsEveryJobQueuedFromManyThreadsOnItsOwnThreads)
{
    util::Worker worker;
    ASSERT_EQ(worker.start(3), 3);
    EXPECT_EQ(worker.threadCount(), 3);

    constexpr int kPosters = 8, kJobsEach = 500;
    std::atomic<int> done{0};
    // Guards both id sets, which posters and pool threads fill at the same time.
    std::mutex mutex;
    std::set<std::thread::id> ranOn, posters;
    std::vector<std::thread> threads;
    for (int p = 0; p < kPosters; ++p) {
        threads.emplace_back([&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                posters.insert(std::this_thread::get_id());
            }
            for (int j = 0; j < kJobsEach; ++j) {
                EXPECT_TRUE(worker.post([&] {
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        ranOn.insert(std::this_thread::get_id());
                    }
                    ++done;
                }));
            }
        });
    }
    // The posters must finish before the pool is joined, since a job posted after that would be
    // refused.
    for (std::thread& t : threads)
        t.join();
    worker.join(); // runs what is still queued, then ends the threads
    EXPECT_EQ(done.load(), kPosters * kJobsEach);
    EXPECT_EQ(worker.threadCount(), 0);
    ASSERT_FALSE(ranOn.empty());
    // At most three, not exactly three: one fast thread may take many jobs while another gets
    // none.
    EXPECT_LE(ranOn.size(), 3u);
    for (std::thread::id id : ranOn) {
        // The comparison is sound because pool threads live until after the posters are joined, so
        // the system cannot reuse an id between the two groups.
        EXPECT_EQ(posters.count(id), 0u);
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(Worker, StopWhileBusyFinishesTheQueueAndRefusesNewJobs)
{
    util::Worker worker;
    ASSERT_EQ(worker.start(1), 1);
    // entered tells the test that the first job is running; release lets that job end.
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    // Needs no lock: the single pool thread does the writing, and the test reads after join.
    std::vector<int> order;
    ASSERT_TRUE(worker.post([&] {
        entered.set_value();
        released.wait();
        order.push_back(0);
    }));
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(worker.post([&order, i] { order.push_back(i); }));
    // Without this wait, stop could arrive before the first job was taken, and the test would not
    // cover a busy pool.
    entered.get_future().wait(); // the one thread is busy now

    worker.stop();
    EXPECT_FALSE(worker.post([&order] { order.push_back(99); }));
    // Must come before join, which would otherwise wait forever for the blocked first job.
    release.set_value();
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3})); // one thread: in the order queued
}

TEST(Worker, StartsAnewAfterJoin)
{
    util::Worker worker;
    std::atomic<int> done{0};
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(worker.start(2), 2) << round;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(worker.post([&] { ++done; })) << round;
        worker.join();
        // The counter is not reset, so the rounds must end at 10, 20 and 30; a lost or repeated
        // job shows in its own round.
        EXPECT_EQ(done.load(), round * 10);
        EXPECT_EQ(worker.threadCount(), 0);
        EXPECT_FALSE(worker.post([&] { ++done; })) << "no thread after join";
    }
}

TEST(Worker, ThreadsThatCannotStartLeaveFewerOrNone)
{
    struct Case {
        int allowed;
        int asked;
    } cases[] = {{0, 3}, {1, 3}, {2, 4}, {4, 4}};
    for (const Case& c : cases) {
        int attempts = 0;
        // Stands in for the system's thread creation: it grants the first c.allowed requests and
        // refuses the rest by returning false.
        util::Worker worker([&](std::function<void()> body, std::thread& thread) {
            if (attempts++ >= c.allowed)
                return false;
            thread = std::thread(std::move(body));
            return true;
        });
        const int started = worker.start(c.asked);
        EXPECT_EQ(started, c.allowed) << c.allowed;
        EXPECT_EQ(worker.threadCount(), c.allowed);
        // With 1 allowed of 3 asked there are two attempts, the second refused; with 4 of 4 there
        // is no refusal and exactly four.
        EXPECT_EQ(attempts, c.allowed < c.asked ? c.allowed + 1 : c.asked) << "stops trying at the first refusal";

        std::atomic<int> done{0};
        bool queued = worker.post([&] { ++done; });
        EXPECT_EQ(queued, started > 0) << c.allowed;
        if (!queued)
            ++done; // what a caller does without threads: the job on its own thread
        // Also has to return when no thread was ever started, as in the first row.
        worker.join();
        EXPECT_EQ(done.load(), 1);
    }
}

TEST(Worker, DestructionRunsWhatIsQueued)
{
    std::atomic<int> done{0};
    {
        // The inner scope destroys the pool before the count is read, and no join is called, so
        // the destructor alone must run the queue.
        util::Worker worker;
        ASSERT_EQ(worker.start(2), 2);
        for (int i = 0; i < 50; ++i)
            worker.post([&] { ++done; });
    }
    EXPECT_EQ(done.load(), 50);
}

// What a delivery holds: records the thread that destroys it.
struct Held {
    explicit Held(std::vector<std::thread::id>& destroyedOn) : destroyedOn(&destroyedOn) {}
    ~Held() { destroyedOn->push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id>* destroyedOn;
};

// Waits (without a deadline of its own: ctest's timeout is the limit) until `count` deliveries wait.
void waitForQueued(const util::ResultQueue& results, size_t count)
{
    while (results.queued() < count)
        std::this_thread::yield();
}

TEST(ResultQueue, DeliversOnTheOwnersThreadInTheOrderOfTheWork)
{
    util::Worker worker;
    ASSERT_EQ(worker.start(1), 1);
    util::ResultQueue results;
    std::vector<int> order;
    std::set<std::thread::id> ranOn, deliveredOn;
    std::mutex mutex;
    constexpr int kJobs = 200;
    for (int i = 0; i < kJobs; ++i) {
        EXPECT_TRUE(worker.submit(results, [&, i]() -> util::ResultQueue::Delivery {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ranOn.insert(std::this_thread::get_id());
            }
            return [&, i] {
                order.push_back(i);
                deliveredOn.insert(std::this_thread::get_id());
            };
        }));
    }
    waitForQueued(results, kJobs);
    EXPECT_TRUE(order.empty()); // nothing runs on the owner's thread until it delivers
    EXPECT_EQ(results.deliver(3), 3u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(results.deliver(), static_cast<size_t>(kJobs - 3));
    ASSERT_EQ(order.size(), static_cast<size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(deliveredOn, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(ranOn.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(results.deliver(), 0u);
}

TEST(ResultQueue, WorkBegunBeforeACancelIsDroppedOnTheOwnersThread)
{
    util::Worker worker;
    ASSERT_EQ(worker.start(2), 2);
    util::ResultQueue results;
    std::vector<std::thread::id> destroyedOn;
    int delivered = 0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto task = [&](bool wait) {
        return [&, wait]() -> util::ResultQueue::Delivery {
            if (wait)
                released.wait(); // still running when the owner cancels
            auto held = std::make_shared<Held>(destroyedOn);
            return [&delivered, held] { ++delivered; };
        };
    };
    worker.submit(results, task(false));
    waitForQueued(results, 1);            // one finished before the cancel
    worker.submit(results, task(true));   // one finishes after it
    results.cancel();
    EXPECT_EQ(destroyedOn.size(), 1u);
    worker.submit(results, task(false));  // work begun after the cancel counts
    release.set_value();
    waitForQueued(results, 2);
    EXPECT_EQ(results.deliver(), 1u);
    EXPECT_EQ(delivered, 1);
    worker.join();
    // all three deliveries are gone: two dropped unrun, one run; each on this thread
    ASSERT_EQ(destroyedOn.size(), 3u);
    for (std::thread::id id : destroyedOn)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(ResultQueue, WithoutAThreadTheTaskRunsAtOnceAndIsStillDeliveredLater)
{
    util::Worker worker([](std::function<void()>, std::thread&) { return false; });
    EXPECT_EQ(worker.start(2), 0);
    util::ResultQueue results;
    bool ran = false, delivered = false;
    EXPECT_FALSE(worker.submit(results, [&]() -> util::ResultQueue::Delivery {
        ran = true;
        return [&] { delivered = true; };
    }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(results.deliver(), 1u);
    EXPECT_TRUE(delivered);
}

TEST(ResultQueue, ADeliveryThatCancelsStopsTheOnesAfterIt)
{
    util::ResultQueue results;
    std::vector<int> order;
    const util::ResultQueue::Ticket ticket = results.ticket();
    results.push(ticket, [&] { order.push_back(1); });
    results.push(ticket, [&] {
        order.push_back(2);
        results.cancel();
        results.push(results.ticket(), [&] { order.push_back(4); });
    });
    results.push(ticket, [&] { order.push_back(3); });
    EXPECT_EQ(results.deliver(), 3u); // 1, 2, then the one queued after the cancel
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4}));
}

// A process without threads: pools are slots of the host's time between frames.
class BetweenFrames : public ::testing::Test {
protected:
    void SetUp() override { util::Worker::setBetweenFrames(true); }
    void TearDown() override { util::Worker::setBetweenFrames(false); }
};

TEST_F(BetweenFrames, JobsWaitForTheHostAndRunOnItsThreadTakingThePoolsInTurn)
{
    // No thread may be made in this mode: a starter that is called fails the test.
    auto noThread = [](std::function<void()>, std::thread&) {
        ADD_FAILURE() << "a thread was started between frames";
        return false;
    };
    util::Worker textures(noThread), archives(noThread);
    EXPECT_EQ(textures.start(1), 1);
    EXPECT_EQ(archives.start(3), 3);
    std::vector<std::string> order;
    std::set<std::thread::id> threads;
    auto job = [&](std::string name) {
        return [&, name] {
            order.push_back(name);
            threads.insert(std::this_thread::get_id());
        };
    };
    ASSERT_TRUE(textures.post(job("t1")));
    ASSERT_TRUE(textures.post(job("t2")));
    ASSERT_TRUE(archives.post(job("a1")));
    ASSERT_TRUE(archives.post(job("a2")));
    EXPECT_TRUE(order.empty()); // nothing runs inside post()

    // A budget that has passed still runs one job, so a slow job cannot stall the queue.
    EXPECT_EQ(util::Worker::runBetweenFrames(std::chrono::steady_clock::duration::zero()), 1);
    EXPECT_EQ(util::Worker::runBetweenFrames(std::chrono::seconds(10)), 3);
    EXPECT_EQ(util::Worker::runBetweenFrames(std::chrono::seconds(10)), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"t1", "a1", "t2", "a2"}));
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(BetweenFrames, SubmitReturnsAtOnceAndJoinRunsWhatIsLeft)
{
    util::ResultQueue results;
    std::vector<int> delivered;
    int ran = 0;
    {
        util::Worker pool;
        ASSERT_EQ(pool.start(2), 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(pool.submit(results, [&, i]() -> util::ResultQueue::Delivery {
                ++ran;
                return [&, i] { delivered.push_back(i); };
            }));
        }
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(util::Worker::runBetweenFrames(std::chrono::steady_clock::duration::zero()), 1);
        // Results still come back through the owner's queue, on a later delivery.
        EXPECT_TRUE(delivered.empty());
        pool.stop();
        EXPECT_FALSE(pool.post([] {})); // stopped: refused, while the queued jobs still run
        EXPECT_EQ(util::Worker::runBetweenFrames(std::chrono::steady_clock::duration::zero()), 1);
    } // the destructor's join runs the last one
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(util::Worker::runBetweenFrames(std::chrono::seconds(1)), 0); // the pool is gone from the turn
    EXPECT_EQ(results.deliver(), 3u);
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2}));
}

} // namespace
