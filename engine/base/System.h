// What the engine needs from the operating system. One implementation per platform
// (System_desktop.cpp, System_android.cpp); nothing else asks which platform it is on.
#pragma once

namespace engine::system {

// Writes one finished log line (no line end) to the platform's log.
void writeLogLine(int level, const char* line);

// Number of processors online, at least 1.
int processorCount();

} // namespace engine::system
