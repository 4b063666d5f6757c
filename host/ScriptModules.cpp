// Registration of the native script modules.
#include "host/ScriptModules.h"

#include "bindings/QuarnelModule.h"
#include "host/LuaGlobals.h"
#include "host/qvdebug.h"

void registerScriptModules(lua_State* L)
{
    tolua_Quarnel_open(L);
    registerLuaGlobals(L);
    luaopen_qvdebug(L);
    lua_settop(L, 0);
}
