// Registration of the native script modules.
#include "host/ScriptModules.h"

#include "bindings/QuarnelModule.h"

void registerScriptModules(lua_State* L)
{
    tolua_Quarnel_open(L);
    lua_settop(L, 0);
}
