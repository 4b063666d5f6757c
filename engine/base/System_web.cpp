// The web page's system services: the log goes to the browser's console (emscripten's stderr), the
// page has no system fonts (a game's fonts come with its files), and Lua modules are only those
// built into the library.
#include "engine/base/System.h"

#include <cstdio>

namespace engine::system {

void writeLogLine(int level, const char* line)
{
    std::fprintf(stderr, "%s\n", line);
}

int processorCount()
{
    // The library is built without threads for the page: the game thread is the only one.
    return 1;
}

std::vector<std::string> fontFolders()
{
    return {};
}

LuaModulePaths luaModulePaths()
{
    return {};
}

} // namespace engine::system
