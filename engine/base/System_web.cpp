// The web page's system services: the log goes to the browser's console (emscripten's stderr), the
// system fonts are those the page's loader puts in /fonts (the web folder's fonts/, which
// scripts/web-package.sh fills), and Lua modules are only those built into the library.
#include "engine/base/System.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace engine::system {

void writeLogLine(int level, const char* line)
{
    std::fprintf(stderr, "%s\n", line);
}

int processorCount()
{
#ifdef __EMSCRIPTEN_PTHREADS__
    // The browser's count of logical processors (navigator.hardwareConcurrency), at most 4: the
    // pools that size themselves by it must fit in the Web Workers made before the game starts
    // (web/CMakeLists.txt). A thread beyond them starts only once the page's thread yields, so a
    // pool that the page's thread joins would wait for it for ever.
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(std::min(count, 4u)) : 1;
#else
    // Built without threads: the page's thread is the only one.
    return 1;
#endif
}

std::vector<std::string> fontFolders()
{
    return {"/fonts"};
}

LuaModulePaths luaModulePaths()
{
    return {};
}

} // namespace engine::system
