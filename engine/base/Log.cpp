// The engine log and its sinks.
#include "engine/base/Log.h"

#include "engine/base/System.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace engine {

namespace {
// Formats a line once, then hands it under one lock to the platform's log and to the attached
// sinks in id order. The level is an atomic checked before any formatting, so a line below it
// takes no lock. The sinks and the console filter run with that mutex held, and the functions that
// attach or remove them take it too, so a callback must neither log at a passing level nor change
// the sinks.
std::atomic<int> currentLevel{1};

struct Sinks {
    std::mutex mutex;
    std::map<int, LogSink> byId;
    int nextId = 1;
    LogFilter console;
};

Sinks& sinks()
{
    static Sinks* instance = new Sinks(); // lives for the process: workers may log at exit
    return *instance;
}
} // namespace

int logLevel()
{
    return currentLevel.load(std::memory_order_relaxed);
}

void setLogLevel(int level)
{
    currentLevel.store(level, std::memory_order_relaxed);
}

void log(int level, const char* format, ...)
{
    if (level < logLevel())
        return;

    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first formatting pass uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string line;
    if (length < 0) {
        // A negative length means formatting failed; the raw format string is logged instead.
        line = format;
    } else if (static_cast<size_t>(length) < sizeof small) {
        // The length excludes the terminator: 511 characters fit here, 512 take the second pass.
        line.assign(small, static_cast<size_t>(length));
    } else {
        line.resize(static_cast<size_t>(length));
        std::vsnprintf(&line[0], line.size() + 1, format, copy);
    }
    va_end(copy);

    Sinks& s = sinks();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.console || s.console(level, line))
        system::writeLogLine(level, line.c_str());
    for (auto& entry : s.byId)
        entry.second(level, line);
}

int addLogSink(LogSink sink)
{
    Sinks& s = sinks();
    std::lock_guard<std::mutex> lock(s.mutex);
    int id = s.nextId++;
    // Ids are not reused, so removing an old id twice cannot drop a newer sink.
    s.byId.emplace(id, std::move(sink));
    return id;
}

void removeLogSink(int id)
{
    Sinks& s = sinks();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.byId.erase(id);
}

void setConsoleLogFilter(LogFilter filter)
{
    Sinks& s = sinks();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.console = std::move(filter);
}

bool logLineHasTag(const std::string& line, const std::string& tag)
{
    if (tag.empty() || line.compare(0, tag.size(), tag) != 0)
        return false;
    if (line.size() == tag.size())
        return true;
    unsigned char next = static_cast<unsigned char>(line[tag.size()]);
    // isalpha needs a non-negative value, hence the unsigned char above for bytes over 127.
    return !std::isalpha(next);
}

} // namespace engine
