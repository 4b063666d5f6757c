// A faster member look-up for the classes that tolua++ registers, with the runtime's own rules:
// the peer table first, then each class up the chain (its own entries, then its field getters).
// Game thread only.
#pragma once

extern "C" {
#include <lua.h>
}

namespace engine {

// Replaces the __index and __newindex events of every class metatable registered in L so far
// (classes registered later keep the runtime's events). Instances without a peer find a member
// through per-class caches of the class that holds it (and, for a field, its getter), checked on
// every use against the chain (the holder still has it, no class below has gained the name), so
// members added to, replaced in or removed from any class at run time are found as before. Field
// getters that a module adds to a class already cached are seen once this is called again
// (openScriptModules does, after the modules). Assigning a new key to a derived class table
// stores it in that table (the runtime's event recursed until the C stack ran out).
void installClassIndex(lua_State* L);

// Records the peer of the tolua++ userdata at `index` after it may have changed: the fast look-up
// reads peers from a side table kept by this call, the events above and the guarded
// `tolua.setpeer` and `debug.setfenv`.
void noteClassPeer(lua_State* L, int index);

} // namespace engine
