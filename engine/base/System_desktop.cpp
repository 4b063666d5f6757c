// The desktop system services: the log goes to stderr.
#include "engine/base/System.h"

#include <cstdio>
#include <sched.h>
#include <unistd.h>

namespace engine::system {

void writeLogLine(int level, const char* line)
{
    std::fprintf(stderr, "%s\n", line);
}

int processorCount()
{
    // The processors this process may run on (its affinity), not all that are online: a game
    // pinned to a few cores should not start a worker for every core of the machine.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

} // namespace engine::system
