// The engine log: one function taking a level and a printf-style format. A line is written only
// when its level is at least the current log level (1 at start; the director and scripts set it).
// Lines go to the platform's log (stderr on a desktop) and to every attached sink. Any thread.
#pragma once

#include <functional>
#include <string>

namespace engine {

void log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

int logLevel();
void setLogLevel(int level);

// A sink sees every line that passes the level test, without a line end.
using LogSink = std::function<void(int level, const std::string& line)>;
int addLogSink(LogSink sink);
void removeLogSink(int id);

// Decides which lines reach the platform's log (the console): false keeps a line off it. The sinks
// still see every line. Called with the log's lock held, on the thread that logs; null (the
// default) lets every line through.
using LogFilter = std::function<bool(int level, const std::string& line)>;
void setConsoleLogFilter(LogFilter filter);

// Whether a line carries the tag: it starts with the tag, and no letter follows (so the tag
// "XHTTPRequest" covers "XHTTPRequest - onRequest entry" and "XHTTPRequest1 - ...", "net" covers
// "net: ..." but not "network ..."). An empty tag covers nothing.
bool logLineHasTag(const std::string& line, const std::string& tag);

} // namespace engine
