// The desktop platform: the log goes to stderr.
#include "engine/platform/Platform.h"

#include <cstdio>
#include <unistd.h>

namespace engine::platform {

void writeLogLine(int level, const char* line)
{
    std::fprintf(stderr, "%s\n", line);
}

int processorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

} // namespace engine::platform
