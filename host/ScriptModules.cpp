// Registration of the native script modules.
#include "host/ScriptModules.h"

#include "engine/script/ScriptModules.h"
#include "host/LuaGlobals.h"
#include "host/qvdebug.h"

void registerScriptModules(lua_State* L)
{
    engine::openScriptModules(L); // the Quarnel module
    registerLuaGlobals(L);
    luaopen_qvdebug(L);
    lua_settop(L, 0);
}
