// The native script modules, registered into a Lua state in the launch's order.
#pragma once

extern "C" {
#include <lua.h>
}

// The Quarnel module (every module of engine::openScriptModules), then readFile, readDataFromZip and zipString into _G, then luaopen_qvdebug.
void registerScriptModules(lua_State* L);
