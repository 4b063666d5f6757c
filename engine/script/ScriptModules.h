// Native script modules that the launch opens into the Lua state. A module's folder adds its
// opener while the library loads (a static registration beside its registration function), so the
// launch reaches every module without depending on the folders that define them.
#pragma once

extern "C" {
#include <lua.h>
}

namespace engine {

using ScriptModuleOpener = int (*)(lua_State*);

// Adds a module to open at launch; returns true, for use in a static initialiser.
bool addScriptModule(const char* name, ScriptModuleOpener open);

// Opens every added module into L in the order they were added, leaving the stack as it was.
// Logs when none was added (a library built without its modules).
void openScriptModules(lua_State* L);

} // namespace engine
