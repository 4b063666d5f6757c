// The worker pool: threads that take jobs off one queue until they are told to stop and the queue
// is empty; and the result queue that carries their results back to the owner's thread.
#include "util/Worker.h"

#include "util/Trace.h"

#include <algorithm>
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

// The pools started between frames, which runBetweenFrames takes in turn.
struct FramePools {
    std::mutex mutex;
    std::vector<Worker*> pools;
    size_t next = 0;
    bool on = false;
};

FramePools& framePools()
{
    static FramePools& pools = *new FramePools(); // pools may be joined while the process exits
    return pools;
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
    if (betweenFrames()) {
        if (count <= 0)
            return threadCount();
        FramePools& frame = framePools();
        std::lock_guard<std::mutex> pools(frame.mutex);
        if (std::find(frame.pools.begin(), frame.pools.end(), this) == frame.pools.end())
            frame.pools.push_back(this);
        std::lock_guard<std::mutex> lock(mutex_);
        slots_ = true;
        running_ = count;
        return running_;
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
    bool slots = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slots = slots_;
    }
    if (slots) {
        // What is queued runs now, as threads would finish it before they end.
        Job job;
        while (takeJob(job))
            job();
        FramePools& frame = framePools();
        std::lock_guard<std::mutex> pools(frame.mutex);
        frame.pools.erase(std::remove(frame.pools.begin(), frame.pools.end(), this), frame.pools.end());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = 0;
    slots_ = false;
}

bool Worker::takeJob(Job& job)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (jobs_.empty())
        return false;
    job = std::move(jobs_.front());
    jobs_.pop_front();
    return true;
}

void Worker::setBetweenFrames(bool on)
{
    FramePools& frame = framePools();
    std::lock_guard<std::mutex> lock(frame.mutex);
    frame.on = on;
}

bool Worker::betweenFrames()
{
    FramePools& frame = framePools();
    std::lock_guard<std::mutex> lock(frame.mutex);
    return frame.on;
}

int Worker::runBetweenFrames(std::chrono::steady_clock::duration budget)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    FramePools& frame = framePools();
    int ran = 0;
    for (;;) {
        Job job;
        {
            // One job of the next pool that has one; the job runs outside every lock (it may post,
            // or start and join pools).
            std::lock_guard<std::mutex> lock(frame.mutex);
            const size_t count = frame.pools.size();
            for (size_t i = 0; i < count && !job; ++i) {
                Worker* pool = frame.pools[(frame.next + i) % count];
                if (pool->takeJob(job))
                    frame.next = (frame.next + i + 1) % count;
            }
        }
        if (!job)
            return ran;
        job();
        ++ran;
        if (std::chrono::steady_clock::now() >= deadline)
            return ran;
    }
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
