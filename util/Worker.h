// A small pool of worker threads with one job queue: start N threads, queue jobs from any thread,
// stop, join. Jobs are plain functions that produce data and flags; they never touch Lua, GL or
// engine reference counts (the owner turns their results into those on its own thread).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace util {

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

    // Queues a job for the next idle thread; false (the job is not kept) when no thread runs or
    // stop() was called. Any thread. A job must not throw: like any thread's body, an exception
    // leaving it ends the process.
    bool post(Job job);
    // Refuses further jobs; each thread finishes what it runs and what is queued, then ends. Does
    // not wait: join() does.
    void stop();
    // Stops, then waits for every thread to end. Afterwards start() may begin anew. Owner only.
    void join();

private:
    void run();

    ThreadStarter starter_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    int running_ = 0; // threads started and not joined, guarded by mutex_
    std::vector<std::thread> threads_;
};

} // namespace util
