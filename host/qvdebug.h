// The qvdebug Lua library: call-stack queries for a debugger written in Lua. Game thread only.
#pragma once

#include <lua.hpp>

// Registers GetStackSource, InDebugger and StackDepth in the global table qvdebug (and in
// package.loaded). Leaves the table on the stack and returns 0.
extern "C" int luaopen_qvdebug(lua_State* L);
