// Argument checks in front of the functions of the tolua++ runtime table (`tolua.cast`,
// `tolua.setpeer`, ...), which trust their arguments and are reachable by every script.
#pragma once

extern "C" {
#include <lua.h>
}

namespace engine {

// Replaces every function of the global table `tolua` with a C function that checks the kinds of
// its arguments, raises a Lua error when they do not fit, and otherwise calls the runtime's own.
// Call once per Lua state, after the tolua++ runtime is open.
void guardToluaRuntime(lua_State* L);

} // namespace engine
