// The Quarnel script module: every class, function and constant of the extension layer,
// registered as globals of the Lua state.
#pragma once

extern "C" {
#include <lua.h>
}

// Registers the whole module into L (generated from Quarnel.pkg); returns 1.
int tolua_Quarnel_open(lua_State* L);

// For hosts that load the module by name.
extern "C" int luaopen_Quarnel(lua_State* L);
