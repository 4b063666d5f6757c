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

} // namespace engine
