// The console of a run.
#include "player/ConsoleLog.h"

#include "engine/base/Log.h"

#include <cstdio>

namespace player {

namespace {
// Limits what reaches the console while a run lasts, with state that log lines and error reports
// share under one mutex. The constructor hooks passes into the engine's log, where it drops quiet
// tags and repeated error lines; luaError takes the full reports and counts them for printSummary.
// The two ways keep separate maps, so one message can show both as a log line and as a report.
constexpr const char* kLuaErrorPrefix = "[LUA ERROR] ";
}

ConsoleLog::ConsoleLog(std::vector<std::string> quietTags) : quiet_(std::move(quietTags))
{
    engine::setConsoleLogFilter([this](int, const std::string& line) { return passes(line); });
}

ConsoleLog::~ConsoleLog()
{
    // The filter captured this, so it has to be removed before the members it reads are destroyed.
    engine::setConsoleLogFilter(nullptr);
}

std::string ConsoleLog::messageOf(const std::string& text)
{
    size_t traceback = text.find("\nstack traceback:");
    // "boom\nstack traceback:\n..." gives "boom", so the same error reached by different call
    // paths counts as one.
    return traceback == std::string::npos ? text : text.substr(0, traceback);
}

bool ConsoleLog::passes(const std::string& line)
{
    for (const std::string& tag : quiet_)
        if (engine::logLineHasTag(line, tag))
            return false;
    if (line.compare(0, std::char_traits<char>::length(kLuaErrorPrefix), kLuaErrorPrefix) != 0)
        return true;
    // The engine's line of a Lua error: once per message.
    std::lock_guard<std::mutex> lock(mutex_);
    // A message not seen before is inserted here as false.
    bool& shown = logged_[line.substr(std::char_traits<char>::length(kLuaErrorPrefix))];
    if (shown)
        return false;
    shown = true;
    return true;
}

void ConsoleLog::luaError(const std::string& text)
{
    std::string message = messageOf(text);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++total_;
        // The count before the increment decides: 0 goes on to print, 1 or more is a repeat.
        if (counts_[message]++ > 0)
            return;
        order_.push_back(message);
    }
    std::fprintf(stderr, "quarnel: Lua error: %s\n", text.c_str());
    std::fflush(stderr);
}

int ConsoleLog::luaErrors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}

void ConsoleLog::printSummary() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (total_ == 0)
        return;
    std::fprintf(stderr, "quarnel: %d Lua error%s (%zu distinct)\n", total_, total_ == 1 ? "" : "s", order_.size());
    for (const std::string& message : order_) {
        int count = counts_.at(message);
        if (count > 1)
            std::fprintf(stderr, "quarnel:   %d times: %s\n", count, message.c_str());
    }
    std::fflush(stderr);
}

} // namespace player
