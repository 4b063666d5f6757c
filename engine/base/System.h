// What the engine needs from the operating system. One implementation per platform
// (System_desktop.cpp, System_android.cpp); nothing else asks which platform it is on.
#pragma once

#include <string>
#include <vector>

namespace engine::system {

// Writes one finished log line (no line end) to the platform's log.
void writeLogLine(int level, const char* line);

// Number of processors online, at least 1.
int processorCount();

// The folders that hold the system's fonts, in the order they are searched for a font family (a
// font the game ships is found through the file utilities instead). May be empty.
std::vector<std::string> fontFolders();

// Where Lua modules that are not part of the game are looked for: templates in the form of Lua's
// package.path and package.cpath ("?" for the module name, ";" between templates), appended to
// what Lua searches anyway. Either may be empty.
struct LuaModulePaths {
    std::string lua; // Lua source modules
    std::string c;   // native modules (shared objects with a luaopen_ function)
};
LuaModulePaths luaModulePaths();

} // namespace engine::system
