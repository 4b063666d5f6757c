// The web page's system services: the log goes to the browser's console (emscripten's stderr), the
// system fonts are those the page's loader puts in /fonts (the web folder's fonts/, which
// scripts/web-package.sh fills), and Lua modules are only those built into the library.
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
    return {"/fonts"};
}

LuaModulePaths luaModulePaths()
{
    return {};
}

} // namespace engine::system
