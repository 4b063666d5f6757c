// The Android system services: the log goes to the Android log under the tag "quarnel".
#include "engine/base/System.h"

#include <android/log.h>
#include <unistd.h>

namespace engine::system {

void writeLogLine(int level, const char* line)
{
    __android_log_print(ANDROID_LOG_DEBUG, "quarnel", "%s", line);
}

int processorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

} // namespace engine::system
