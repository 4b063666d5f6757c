// The script modules that the desktop loads from Debian's packages, built into the web build: the C
// modules cjson, socket.core and mime.core (compiled by scripts/web-deps.sh from Debian's sources),
// and the Lua modules beside them (socket, socket.url, socket.headers, mime, ltn12, MessagePack),
// embedded. Each is a preload: it loads on its first `require`, as it would from the disk.
#include "engine/script/ScriptModules.h"
#include "web/EmbeddedLua.h"

extern "C" {
#include <lauxlib.h>
int luaopen_cjson(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

#include <cstring>

namespace {

// package.preload[name] for an embedded module: runs its chunk with the name, as require's file
// searcher would.
int loadEmbedded(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    for (const EmbeddedLuaModule* module = kEmbeddedLuaModules; module->name; ++module) {
        if (std::strcmp(module->name, name) != 0)
            continue;
        if (luaL_loadbuffer(L, reinterpret_cast<const char*>(module->source), module->size, module->chunk) != 0)
            return lua_error(L);
        lua_pushstring(L, name);
        lua_call(L, 1, 1);
        return 1;
    }
    return luaL_error(L, "no embedded module '%s'", name);
}

bool registerAll()
{
    engine::addScriptPreload("cjson", luaopen_cjson);
    engine::addScriptPreload("socket.core", luaopen_socket_core);
    engine::addScriptPreload("mime.core", luaopen_mime_core);
    for (const EmbeddedLuaModule* module = kEmbeddedLuaModules; module->name; ++module)
        engine::addScriptPreload(module->name, loadEmbedded);
    return true;
}

const bool registered = registerAll();

} // namespace
