// The Lua globals readFile, readDataFromZip and zipString: plain Lua C functions over the file
// readers and the raw zlib compressor. Each returns one Lua string. Game thread only.
#pragma once

#include <lua.hpp>

// readFile(path): the file's bytes, or "" when it cannot be read. Uses the value on top of the stack.
int luaReadFile(lua_State* L);
// readDataFromZip(archive, member): the member's bytes, or "". Uses the two values on top.
int luaReadDataFromZip(lua_State* L);
// zipString(source, count): the zlib stream of the first count bytes of source (count clamped to
// [0, #source]; a count that is not a number is 0). Uses the two values on top.
int luaZipStringFromMemory(lua_State* L);

// Sets _G.readFile, _G.readDataFromZip and _G.zipString, in that order. Leaves the stack as it was.
void registerLuaGlobals(lua_State* L);
