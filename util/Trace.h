// The frame profiler's recorder: timed slices, counters and instants from any thread, kept in
// per-thread buffers and written at the end as a trace in the trace-event JSON format (complete
// events, counters, thread names) that trace viewers open. While recording is off, a scope costs
// one relaxed atomic load and a branch.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace util::trace {

namespace detail {
extern std::atomic<bool> gRecording;
} // namespace detail

// Whether events are being recorded now. Any thread.
inline bool recording()
{
    return detail::gRecording.load(std::memory_order_relaxed);
}

// Nanoseconds on the monotonic clock.
std::uint64_t now();

// A name that lives as long as the process, for events whose name is made at run time (a Lua
// function's source and line). The same text gives the same pointer. Any thread; takes a lock, so
// callers cache what it returns.
const char* intern(const std::string& name);

// Events of the calling thread. `name` must outlive the trace: a literal or an interned name.
void complete(const char* name, std::uint64_t start, std::uint64_t end);
void counter(const char* name, double value);
// A moment on the calling thread's track; `detail` (may be null, also lives as long) is shown
// with it.
void instant(const char* name, const char* detail = nullptr);
// The calling thread's name in the trace (a literal or an interned name). Kept whether or not
// recording is on, so threads started before a recording still show their names; a thread shows
// in the trace once it recorded an event.
void nameThread(const char* name);

// Starts recording (again: what was recorded before is dropped). Events past `maxEvents` of one
// thread are dropped and counted.
void start(std::size_t maxEvents = 4u << 20);
// Stops recording; the events stay for write().
void stop();
// Writes what was recorded as JSON to `path` (any thread, also while other threads still record;
// not while start() runs).
// `metadata` (JSON members without braces, may be empty) goes into the top-level "otherData".
// False with a message when the file cannot be written.
bool write(const std::string& path, std::string& error, const std::string& metadata = std::string());
// Events recorded so far, and those dropped past the limit.
std::size_t eventCount();
std::size_t droppedCount();

// A slice from construction to destruction on the calling thread, when recording was on at its
// start.
class Scope {
public:
    explicit Scope(const char* name) : name_(name), start_(recording() ? now() : 0) {}
    ~Scope()
    {
        if (start_ != 0)
            complete(name_, start_, now());
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const char* name_;
    std::uint64_t start_;
};

} // namespace util::trace

#define QUARNEL_TRACE_JOIN2(a, b) a##b
#define QUARNEL_TRACE_JOIN(a, b) QUARNEL_TRACE_JOIN2(a, b)
// A slice named `name` (a literal or an interned name) over the rest of the enclosing block.
#define QUARNEL_TRACE_SCOPE(name) ::util::trace::Scope QUARNEL_TRACE_JOIN(quarnelTraceScope_, __LINE__)(name)
