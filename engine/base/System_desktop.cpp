// The desktop system services: the log goes to stderr, fonts are where fontconfig keeps them, and
// Lua modules come from Debian's Lua 5.1 folders.
#include "engine/base/System.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <sched.h>
#include <unistd.h>

// The multiarch folder of the target (x86_64-linux-gnu, arm-linux-gnueabihf, …), set by the build.
#ifndef QUARNEL_LIBRARY_ARCH
#define QUARNEL_LIBRARY_ARCH "x86_64-linux-gnu"
#endif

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

std::vector<std::string> fontFolders()
{
    // fontconfig's own list: the configured folders and every folder below them that it scanned.
    std::vector<std::string> folders;
    if (FcInit() != FcTrue)
        return folders;
    FcStrList* list = FcConfigGetFontDirs(nullptr);
    if (!list)
        return folders;
    while (FcChar8* folder = FcStrListNext(list))
        folders.emplace_back(reinterpret_cast<const char*>(folder));
    FcStrListDone(list);
    return folders;
}

LuaModulePaths luaModulePaths()
{
    LuaModulePaths paths;
    paths.lua = "/usr/local/share/lua/5.1/?.lua;/usr/local/share/lua/5.1/?/init.lua;"
                "/usr/share/lua/5.1/?.lua;/usr/share/lua/5.1/?/init.lua";
    paths.c = "/usr/local/lib/lua/5.1/?.so;/usr/lib/" QUARNEL_LIBRARY_ARCH "/lua/5.1/?.so;/usr/lib/lua/5.1/?.so";
    return paths;
}

} // namespace engine::system
