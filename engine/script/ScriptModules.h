// Native script modules that the launch opens into the Lua state, and the preloadable ones that
// scripts `require`. A module's folder adds its opener while the library loads (a static
// registration beside its registration function), so the launch reaches every module without
// depending on the folders that define them.
#pragma once

extern "C" {
#include <lua.h>
}

namespace engine {

using ScriptModuleOpener = int (*)(lua_State*);

// Adds a module to open at launch; returns true, for use in a static initialiser.
bool addScriptModule(const char* name, ScriptModuleOpener open);

// Adds a module that scripts load with `require(name)`: `open` becomes package.preload[name] of
// every state the launch prepares. Returns true, for use in a static initialiser.
bool addScriptPreload(const char* name, lua_CFunction open);

// Opens every added module into L in the order they were added and makes every added preload
// require-able, leaving the stack as it was. Logs when no module was added (a library built
// without its modules).
void openScriptModules(lua_State* L);

} // namespace engine
