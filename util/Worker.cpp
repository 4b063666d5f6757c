// The worker pool: threads that take jobs off one queue until they are told to stop and the queue
// is empty.
#include "util/Worker.h"

#include <system_error>
#include <utility>

namespace util {

namespace {

bool startStdThread(std::function<void()> body, std::thread& thread)
{
    try {
        thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false; // the system has no thread to give
    }
}

} // namespace

Worker::Worker(ThreadStarter starter) : starter_(starter ? std::move(starter) : startStdThread) {}

Worker::~Worker()
{
    join();
}

int Worker::start(int count)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    for (int i = 0; i < count; ++i) {
        std::thread thread;
        if (!starter_([this] { run(); }, thread) || !thread.joinable())
            break; // fewer threads then; the caller learns how many from the result
        threads_.push_back(std::move(thread));
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = static_cast<int>(threads_.size());
    }
    return threadCount();
}

int Worker::threadCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool Worker::post(Job job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_ == 0 || stopping_)
            return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void Worker::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void Worker::join()
{
    stop();
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = 0;
}

void Worker::run()
{
    for (;;) {
        Job job;
        {
            // The queue is looked at under the lock that post() holds, so a job queued just before
            // the wait is not slept through.
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            if (jobs_.empty())
                return; // stopping, and nothing left to do
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace util
