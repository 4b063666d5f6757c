// The libraries that LuaJIT has built in and PUC Lua 5.1 lacks, for the web build (which runs PUC
// Lua 5.1): `bit` is LuaBitOp, opened at launch as LuaJIT opens it (a global table, also in
// package.loaded), so scripts that use it run unchanged. `ffi` and `jit` have no counterpart.
#include "engine/script/ScriptModules.h"

extern "C" int luaopen_bit(lua_State* L);

namespace {

const bool registered = engine::addScriptModule("bit", luaopen_bit);

} // namespace
