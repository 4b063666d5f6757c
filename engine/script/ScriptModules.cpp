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

struct Preload {
    const char* name;
    lua_CFunction open;
};

// Filled by static initialisers, so they must exist before any of them runs.
std::vector<Module>& modules()
{
    static std::vector<Module>* list = new std::vector<Module>(); // lives for the process
    return *list;
}

std::vector<Preload>& preloads()
{
    static std::vector<Preload>* list = new std::vector<Preload>(); // lives for the process
    return *list;
}

// Sets package.preload[name] for every added preload; the modules load on their first `require`.
void installPreloads(lua_State* L)
{
    lua_getglobal(L, "package");                          /* package */
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "preload");                   /* package, preload */
        if (lua_istable(L, -1)) {
            for (const Preload& preload : preloads()) {
                lua_pushcfunction(L, preload.open);       /* package, preload, open */
                lua_setfield(L, -2, preload.name);        /* package, preload */
            }
        }
    }
    if (!lua_istable(L, -1))
        log(1, "script: no package.preload, the preloadable modules are missing");
}

} // namespace

bool addScriptModule(const char* name, ScriptModuleOpener open)
{
    modules().push_back(Module{name, open});
    return true;
}

bool addScriptPreload(const char* name, lua_CFunction open)
{
    preloads().push_back(Preload{name, open});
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
    int top = lua_gettop(L);
    installPreloads(L);
    lua_settop(L, top);
    installClassIndex(L);
}

} // namespace engine
