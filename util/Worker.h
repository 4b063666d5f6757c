// A small pool of worker threads with one job queue (start N threads, queue jobs from any thread,
// stop, join), and the one way back from workers to the thread that owns their work: a result
// queue that the owner empties on its own thread. Jobs are plain functions that produce data and
// flags; they never touch Lua, GL or engine reference counts (the owner turns their results into
// those on its own thread, in the deliveries).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace util {

// Results on their way back to the owner's thread (the game thread). Any thread queues a delivery, a
// function that the owner later runs on its own thread, in the order the deliveries were queued.
// Each delivery carries the ticket of the work it finishes, taken when that work began; cancel()
// makes every earlier ticket stale, and deliveries of stale tickets are destroyed unrun, on the
// owner's thread (those already queued in cancel(), those that arrive later in deliver()), so that
// what they hold (engine objects, script callbacks) is let go of there.
class ResultQueue {
public:
    using Delivery = std::function<void()>;
    using Ticket = std::uint64_t;

    ResultQueue() = default;
    // Destroys what is still queued: owner thread, once no worker can push any more.
    ~ResultQueue();
    ResultQueue(const ResultQueue&) = delete;
    ResultQueue& operator=(const ResultQueue&) = delete;

    // The ticket to give work that begins now. Owner thread.
    Ticket ticket() const;
    // Queues the delivery of work begun with `ticket`. Any thread.
    void push(Ticket ticket, Delivery delivery);
    // Runs at most `limit` deliveries, oldest first, each outside the lock (one may push, cancel or
    // deliver again); stale ones are destroyed on the way and do not count. Returns how many ran.
    // Owner thread.
    size_t deliver(size_t limit = SIZE_MAX);
    // Makes every ticket given so far stale and destroys the deliveries queued. Owner thread.
    void cancel();
    // Deliveries queued (stale ones included until deliver() drops them). Any thread.
    size_t queued() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::pair<Ticket, Delivery>> deliveries_;
    Ticket current_ = 1;
};

class Worker {
public:
    using Job = std::function<void()>;
    // Starts one thread running `body` into `thread`; false when no thread could be made. The
    // default makes a std::thread; tests pass one that fails to simulate a system out of threads.
    using ThreadStarter = std::function<bool(std::function<void()> body, std::thread& thread)>;

    explicit Worker(ThreadStarter starter = nullptr);
    // Stops and joins the threads: the jobs already queued still run first.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts `count` threads, or as many as the system gives; returns how many started. 0 tells
    // the caller that post() refuses jobs and it should run them on its own thread. Called by the
    // owner only, while no threads run (first, or after join()).
    int start(int count);
    // Threads running now (started and not yet joined).
    int threadCount() const;
    // What its threads are called in a profiler trace (a literal; "worker" by default). Set before
    // start().
    void setName(const char* name) { name_ = name; }

    // Queues a job for the next idle thread; false (the job is not kept) when no thread runs or
    // stop() was called. Any thread. A job must not throw: like any thread's body, an exception
    // leaving it ends the process.
    bool post(Job job);
    // Work whose result comes back to the owner: `task` runs on a worker and returns the delivery
    // that `results` hands to the owner's thread, under the ticket of this moment. When no thread
    // takes it, the task runs here at once and its delivery still waits in `results`. True when a
    // worker took it. Owner thread; `results` outlives the task.
    using Task = std::function<ResultQueue::Delivery()>;
    bool submit(ResultQueue& results, Task task);
    // Refuses further jobs; each thread finishes what it runs and what is queued, then ends. Does
    // not wait: join() does.
    void stop();
    // Stops, then waits for every thread to end. Afterwards start() may begin anew. Owner only.
    void join();

    // Where a process has no threads (a web page without shared memory), its host turns every
    // pool into slices of its own thread's time between frames: from then on start(count) makes
    // `count` slots instead of threads, post() queues as before, and the host runs the queued jobs
    // with runBetweenFrames; join() runs what is still queued at once. Set before any pool starts.
    static void setBetweenFrames(bool on);
    static bool betweenFrames();
    // Runs queued jobs of every pool in that mode, taking the pools in turn, until `budget` has
    // passed (at least one job when any is queued) or nothing is queued. Returns the jobs run.
    // The host's thread, between two frames.
    static int runBetweenFrames(std::chrono::steady_clock::duration budget);

private:
    void run();
    bool takeJob(Job& job);

    ThreadStarter starter_;
    const char* name_ = "worker";
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    int running_ = 0; // threads (or slots between frames) started and not joined, guarded by mutex_
    bool slots_ = false; // started between frames: jobs wait for runBetweenFrames
    std::vector<std::thread> threads_;
};

} // namespace util
