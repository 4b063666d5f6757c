// Small functions of the binding layer, the by-name entry of the module and its registration
// for the launch.
#include "bindings/BindingSupport.h"

#include "bindings/QuarnelModule.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/ScriptModules.h"

namespace {
// The launch opens the module through the script layer's list (the host does not depend on us).
const bool registered = engine::addScriptModule("Quarnel", tolua_Quarnel_open);
} // namespace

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
