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
// through a per-class cache of the class that holds it, checked on every use against the chain
// (the holder still has it, no class below has gained it), so members added to or replaced in any
// class at run time are found as before. Field getters are looked up as before; a module that
// adds some to a class already cached must be opened before this call (openScriptModules calls it
// again). Assigning a new key to a derived class table stores it in that table (the runtime's
// event recursed until the C stack ran out). Safe to call again after more modules are opened.
void installClassIndex(lua_State* L);

// Records the peer of the tolua++ userdata at `index` after it may have changed: the fast look-up
// reads peers from a side table kept by this call, the events above and the guarded
// `tolua.setpeer` and `debug.setfenv`.
void noteClassPeer(lua_State* L, int index);

} // namespace engine
