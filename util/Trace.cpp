// The recorder: each thread appends to chunks of its own buffer and publishes their fill with a
// release store, so recording takes no lock and write() reads every buffer while threads go on.
#include "util/Trace.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace util::trace {

namespace detail {
std::atomic<bool> gRecording{false};
} // namespace detail

namespace {

enum class Kind : std::uint8_t { Complete, Counter, Instant };

struct Event {
    const char* name;
    const char* detail; // instants only
    std::uint64_t start;
    std::uint64_t end;  // complete events
    double value;       // counters
    Kind kind;
};

constexpr std::size_t kChunkEvents = 4096;

struct Chunk {
    Event events[kChunkEvents];
    std::atomic<std::size_t> filled{0};
    std::atomic<Chunk*> next{nullptr};
};

// One thread's events. Only its thread appends; the chunks are freed when a new recording starts
// or the process ends (a buffer outlives its thread, whose events are still to be written).
struct Buffer {
    unsigned id = 0;
    std::atomic<const char*> name{nullptr};
    Chunk* head = nullptr;
    Chunk* tail = nullptr;            // owner thread only
    std::atomic<std::size_t> count{0};
    std::atomic<unsigned> generation{0}; // the recording its chunks belong to
};

struct Registry {
    std::mutex mutex; // the list of buffers, interned names; never taken while recording an event
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::unordered_set<std::string> names;
    std::atomic<unsigned> generation{1};
    std::atomic<std::size_t> maxEvents{4u << 20};
    std::atomic<std::size_t> dropped{0};
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
};

Registry& registry()
{
    static Registry* instance = new Registry(); // lives for the process: threads may record late
    return *instance;
}

thread_local Buffer* tBuffer = nullptr;
thread_local const char* tName = nullptr; // given before the thread's buffer was made

Buffer& threadBuffer()
{
    if (tBuffer)
        return *tBuffer;
    Registry& r = registry();
    auto buffer = std::make_unique<Buffer>();
    std::lock_guard<std::mutex> lock(r.mutex);
    buffer->id = static_cast<unsigned>(r.buffers.size()) + 1;
    buffer->name.store(tName, std::memory_order_relaxed);
    tBuffer = buffer.get();
    r.buffers.push_back(std::move(buffer));
    return *tBuffer;
}

void freeChunks(Chunk* chunk)
{
    while (chunk) {
        Chunk* next = chunk->next.load(std::memory_order_relaxed);
        delete chunk;
        chunk = next;
    }
}

void append(const Event& event)
{
    Buffer& buffer = threadBuffer();
    Registry& r = registry();
    const unsigned generation = r.generation.load(std::memory_order_acquire);
    if (buffer.generation.load(std::memory_order_relaxed) != generation) {
        // A new recording began since this thread's last event: start()'s reset left its
        // chunks to it (another thread must not free chunks this one may be filling).
        Chunk* old = buffer.head;
        buffer.head = buffer.tail = nullptr;
        buffer.count.store(0, std::memory_order_relaxed);
        buffer.generation.store(generation, std::memory_order_release);
        freeChunks(old);
    }
    if (buffer.count.load(std::memory_order_relaxed) >= r.maxEvents.load(std::memory_order_relaxed)) {
        r.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Chunk* chunk = buffer.tail;
    if (!chunk || chunk->filled.load(std::memory_order_relaxed) == kChunkEvents) {
        auto* fresh = new Chunk();
        if (chunk)
            chunk->next.store(fresh, std::memory_order_release);
        else {
            buffer.head = fresh;
            // The head is read by write() only after the count says there is something.
        }
        buffer.tail = chunk = fresh;
    }
    const std::size_t at = chunk->filled.load(std::memory_order_relaxed);
    chunk->events[at] = event;
    chunk->filled.store(at + 1, std::memory_order_release);
    buffer.count.fetch_add(1, std::memory_order_release);
}

// Microseconds since the recorder's epoch, as the format counts time.
double micros(std::uint64_t ns)
{
    return static_cast<double>(ns) / 1000.0;
}

void writeString(std::FILE* file, const char* text)
{
    std::fputc('"', file);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\\')
            std::fprintf(file, "\\%c", *p);
        else if (*p < 0x20)
            std::fprintf(file, "\\u%04x", *p);
        else
            std::fputc(*p, file);
    }
    std::fputc('"', file);
}

} // namespace

std::uint64_t now()
{
    // Offset from an epoch, so that 0 never stands for a real moment (a scope's "not recording").
    auto since = std::chrono::steady_clock::now() - registry().epoch;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) + 1;
}

const char* intern(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.names.insert(name).first->c_str(); // node-based: the text never moves
}

void complete(const char* name, std::uint64_t start, std::uint64_t end)
{
    if (recording())
        append(Event{name, nullptr, start, end, 0, Kind::Complete});
}

void counter(const char* name, double value)
{
    if (recording())
        append(Event{name, nullptr, now(), 0, value, Kind::Counter});
}

void instant(const char* name, const char* detail)
{
    if (recording())
        append(Event{name, detail, now(), 0, 0, Kind::Instant});
}

void nameThread(const char* name)
{
    // A thread gets a buffer only once it records: threads that come and go while nothing is
    // recorded (one a request) leave nothing behind.
    tName = name;
    if (tBuffer)
        tBuffer->name.store(name, std::memory_order_release);
}

void start(std::size_t maxEvents)
{
    Registry& r = registry();
    r.maxEvents.store(maxEvents, std::memory_order_relaxed);
    r.dropped.store(0, std::memory_order_relaxed);
    // Each thread drops its old chunks at its next event; until then write() skips them.
    r.generation.fetch_add(1, std::memory_order_acq_rel);
    detail::gRecording.store(true, std::memory_order_release);
}

void stop()
{
    detail::gRecording.store(false, std::memory_order_release);
}

std::size_t eventCount()
{
    Registry& r = registry();
    const unsigned generation = r.generation.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(r.mutex);
    std::size_t total = 0;
    for (const auto& buffer : r.buffers)
        if (buffer->generation.load(std::memory_order_acquire) == generation)
            total += buffer->count.load(std::memory_order_acquire);
    return total;
}

std::size_t droppedCount()
{
    return registry().dropped.load(std::memory_order_relaxed);
}

bool write(const std::string& path, std::string& error, const std::string& metadata)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
#if defined(__unix__) || defined(__APPLE__)
    const long pid = static_cast<long>(::getpid());
#else
    const long pid = 1;
#endif
    Registry& r = registry();
    const unsigned generation = r.generation.load(std::memory_order_acquire);
    std::fprintf(file, "{\"displayTimeUnit\":\"ms\",\"otherData\":{%s},\"traceEvents\":[\n", metadata.c_str());
    std::fprintf(file, "{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%ld,\"tid\":0,\"args\":{\"name\":\"quarnel\"}}", pid);
    std::vector<Buffer*> buffers;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& buffer : r.buffers)
            buffers.push_back(buffer.get());
    }
    for (Buffer* buffer : buffers) {
        const char* name = buffer->name.load(std::memory_order_acquire);
        std::fprintf(file, ",\n{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":%ld,\"tid\":%u,\"args\":{\"name\":", pid,
                     buffer->id);
        if (name)
            writeString(file, name);
        else
            std::fprintf(file, "\"thread %u\"", buffer->id);
        std::fprintf(file, "}}");
        // The buffer's chunks may be refilled by its thread in a newer recording than this one,
        // or be those of an older one: only this recording's are written.
        if (buffer->generation.load(std::memory_order_acquire) != generation ||
            buffer->count.load(std::memory_order_acquire) == 0)
            continue;
        for (Chunk* chunk = buffer->head; chunk; chunk = chunk->next.load(std::memory_order_acquire)) {
            const std::size_t filled = chunk->filled.load(std::memory_order_acquire);
            for (std::size_t i = 0; i < filled; ++i) {
                const Event& e = chunk->events[i];
                std::fprintf(file, ",\n{\"name\":");
                writeString(file, e.name);
                switch (e.kind) {
                case Kind::Complete:
                    std::fprintf(file, ",\"ph\":\"X\",\"ts\":%.3f,\"dur\":%.3f", micros(e.start), micros(e.end - e.start));
                    break;
                case Kind::Counter:
                    std::fprintf(file, ",\"ph\":\"C\",\"ts\":%.3f,\"args\":{\"value\":%.17g}", micros(e.start),
                                 std::isfinite(e.value) ? e.value : 0.0);
                    break;
                case Kind::Instant:
                    std::fprintf(file, ",\"ph\":\"i\",\"s\":\"t\",\"ts\":%.3f", micros(e.start));
                    if (e.detail) {
                        std::fprintf(file, ",\"args\":{\"detail\":");
                        writeString(file, e.detail);
                        std::fprintf(file, "}");
                    }
                    break;
                }
                std::fprintf(file, ",\"pid\":%ld,\"tid\":%u}", pid, buffer->id);
            }
        }
    }
    std::fprintf(file, "\n]}\n");
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace util::trace
