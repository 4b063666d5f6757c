// The worker pool: threads that take jobs off one queue until they are told to stop and the queue
// is empty; and the result queue that carries their results back to the owner's thread.
#include "util/Worker.h"

#include "util/Trace.h"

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

ResultQueue::~ResultQueue()
{
    cancel();
}

ResultQueue::Ticket ResultQueue::ticket() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void ResultQueue::push(Ticket ticket, Delivery delivery)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stale or not, it is queued: only the owner's thread may destroy what it holds.
    deliveries_.emplace_back(ticket, std::move(delivery));
}

size_t ResultQueue::deliver(size_t limit)
{
    size_t ran = 0;
    while (ran < limit) {
        std::pair<Ticket, Delivery> next;
        bool current = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (deliveries_.empty())
                break;
            next = std::move(deliveries_.front());
            deliveries_.pop_front();
            current = next.first == current_;
        }
        if (!current)
            continue; // destroyed here, unrun
        if (next.second)
            next.second();
        ++ran;
    }
    return ran;
}

void ResultQueue::cancel()
{
    std::deque<std::pair<Ticket, Delivery>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++current_;
        dropped.swap(deliveries_);
    }
    // destroyed here, outside the lock: a destructor may reach this queue again
}

size_t ResultQueue::queued() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deliveries_.size();
}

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

bool Worker::submit(ResultQueue& results, Task task)
{
    const ResultQueue::Ticket ticket = results.ticket();
    auto job = [&results, ticket, task = std::move(task)] { results.push(ticket, task()); };
    if (post(job))
        return true;
    job();
    return false;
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
    trace::nameThread(name_);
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
