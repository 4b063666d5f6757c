// The Lua modules that the web build holds in itself (the Lua halves of Debian's LuaSocket and
// lua-messagepack, which the desktop reads from the system's Lua folder).
#pragma once

#include <cstddef>

struct EmbeddedLuaModule {
    const char* name;  // as require names it: "socket.url"
    const char* chunk; // the chunk name in tracebacks: "@socket/url.lua"
    const unsigned char* source;
    size_t size;
};

// Ends with a module whose name is null.
extern const EmbeddedLuaModule kEmbeddedLuaModules[];
