// The list of native script modules.
#include "engine/script/ScriptModules.h"

#include "engine/base/Log.h"
#include "engine/script/ClassIndex.h"

#include <vector>

namespace engine {

namespace {

struct Module {
    const char* name;
    ScriptModuleOpener open;
};

// Filled by static initialisers, so it must exist before any of them runs.
std::vector<Module>& modules()
{
    static std::vector<Module>* list = new std::vector<Module>(); // lives for the process
    return *list;
}

} // namespace

bool addScriptModule(const char* name, ScriptModuleOpener open)
{
    modules().push_back(Module{name, open});
    return true;
}

void openScriptModules(lua_State* L)
{
    if (modules().empty())
        log(1, "script: no native script module was linked");
    for (const Module& module : modules()) {
        int top = lua_gettop(L);
        module.open(L);
        lua_settop(L, top);
    }
    installClassIndex(L);
}

} // namespace engine
