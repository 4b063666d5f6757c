// Small functions of the binding layer, and the by-name entry of the module.
#include "bindings/BindingSupport.h"

#include "bindings/QuarnelModule.h"
#include "engine/script/LuaEngine.h"

int executeGlobalLuaFunction(const char* name)
{
    engine::ScriptEngine* engine = engine::ScriptEngineManager::getInstance().getScriptEngine();
    return engine ? engine->executeGlobalFunction(name) : 0;
}

void registLuaGCMethod() {}

extern "C" int luaopen_Quarnel(lua_State* L)
{
    return tolua_Quarnel_open(L);
}
