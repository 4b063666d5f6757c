// Direct calls of the hottest node members from Lua through LuaJIT's FFI, in front of their
// generated bindings. Game thread only.
#pragma once

extern "C" {
#include <lua.h>
}

namespace engine {

// Puts a Lua function in front of the generated binding of each of Node's hot setters and getters
// (setPosition(x, y), setPositionX/Y, setScale, setScaleX/Y, setRotation, setVisible, setOpacity,
// setTag and their getters) in the `Node` class table of L. A call with the common arguments (a live
// userdata whose class passes the binding's own test for Node, numbers or a boolean, nothing more)
// goes straight to a C function through the FFI, which the JIT compiles into the trace; every other
// call (a destroyed object, a wrong kind, a missing or extra argument, a numeric string, the other
// overload) is handed to the binding unchanged, so its checks, conversions and error texts are the
// binding's. Without the FFI (plain Lua 5.1) nothing changes. Call once per state, after the
// engine's module is open and before installClassIndex.
void installFastCalls(lua_State* L);

} // namespace engine
