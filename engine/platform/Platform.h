// What the engine needs from the operating system. One implementation per platform
// (engine/platform/desktop/, engine/platform/android/); nothing else asks which platform it is on.
#pragma once

namespace engine::platform {

// Writes one finished log line (no line end) to the platform's log.
void writeLogLine(int level, const char* line);

// Number of processors online, at least 1.
int processorCount();

} // namespace engine::platform
