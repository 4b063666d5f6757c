// Checks the arguments of the tolua++ runtime's functions before the runtime sees them: it stores
// into argument 1 of inherit without testing that it is a table, hands any value to setfenv in
// setpeer, and reads a pointer out of any userdata (or none) in cast and the ownership calls.
#include "engine/script/ToluaGuard.h"

#include "engine/script/ClassIndex.h"

extern "C" {
#include <lauxlib.h>
}
#include <tolua++.h>

#include <cstring>

namespace engine {

namespace {

// The tolua++ type name of a full userdata made by the runtime (a pointer-sized block whose
// metatable the registry maps back to a name), or null for every other value.
const char* toluaTypeOf(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(void*))
        return nullptr;
    if (!lua_getmetatable(L, index))
        return nullptr;
    lua_rawget(L, LUA_REGISTRYINDEX);                 /* name or nil */
    const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_pop(L, 1);                                    /* the name stays anchored by the registry */
    return name;
}

// True when `name` is a type that the runtime registered (not just any registry entry, such as
// the metatable of the io library's files).
bool isToluaTypeName(lua_State* L, const char* name)
{
    luaL_getmetatable(L, name);                       /* mt or nil */
    bool registered = false;
    if (lua_istable(L, -1)) {
        lua_rawget(L, LUA_REGISTRYINDEX);             /* name back, or nil */
        registered = lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), name) == 0;
    }
    lua_pop(L, 1);
    return registered;
}

// True when the runtime lists `base` among the super classes of `derived`.
bool inherits(lua_State* L, const char* derived, const char* base)
{
    lua_pushliteral(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);                 /* supers */
    bool found = false;
    if (lua_istable(L, -1)) {
        luaL_getmetatable(L, derived);                /* supers, mt */
        lua_rawget(L, -2);                            /* supers, bases of derived */
        if (lua_istable(L, -1)) {
            lua_pushstring(L, base);
            lua_rawget(L, -2);                        /* supers, bases, flag */
            found = lua_toboolean(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return found;
}

const char* functionName(lua_State* L)
{
    return lua_tostring(L, lua_upvalueindex(2));
}

int argumentError(lua_State* L, int index, const char* expected)
{
    const char* given = tolua_typename(L, index);     /* pushes the name; the error unwinds it */
    return luaL_error(L, "bad argument #%d to 'tolua.%s' (%s expected, got '%s')", index, functionName(L),
                      expected, given);
}

void checkObject(lua_State* L, int index)
{
    if (!toluaTypeOf(L, index))
        argumentError(L, index, "tolua object");
}

// Calls the runtime's own function (upvalue 1) with the first `arguments` arguments.
int callRuntime(lua_State* L, int arguments)
{
    lua_settop(L, arguments);
    lua_pushvalue(L, lua_upvalueindex(1));            /* args..., fn */
    lua_insert(L, 1);                                 /* fn, args... */
    lua_call(L, arguments, LUA_MULTRET);              /* results... */
    return lua_gettop(L);
}

// tolua.type(value): any value, but one must be there (the runtime reads the top of the stack).
int checkedType(lua_State* L)
{
    if (lua_gettop(L) < 1)
        argumentError(L, 1, "value");
    return callRuntime(L, 1);
}

// tolua.cast(object, type name): nil stays nil; otherwise an object and a registered type related
// to its own, so that the cast stays within one class chain.
int checkedCast(lua_State* L)
{
    const char* from = lua_isnil(L, 1) ? nullptr : toluaTypeOf(L, 1);
    if (!from && !lua_isnil(L, 1))
        argumentError(L, 1, "tolua object or nil");
    if (lua_type(L, 2) != LUA_TSTRING)
        argumentError(L, 2, "type name");
    const char* to = lua_tostring(L, 2);
    if (!isToluaTypeName(L, to))
        return luaL_error(L, "bad argument #2 to 'tolua.cast' ('%s' is not a bound type)", to);
    if (from && std::strcmp(from, to) != 0 && !inherits(L, from, to) && !inherits(L, to, from))
        return luaL_error(L, "bad argument #2 to 'tolua.cast' ('%s' and '%s' are not in one class chain)", from,
                          to);
    return callRuntime(L, 2);
}

// tolua.takeownership(object): Lua's collector will destroy the object through its type's
// collector; a type without one would be released with free(), which none of ours allows.
int checkedTakeOwnership(lua_State* L)
{
    checkObject(L, 1);
    lua_getmetatable(L, 1);                           /* ..., mt */
    lua_pushliteral(L, ".collector");
    lua_rawget(L, -2);                                /* ..., mt, collector */
    bool collectable = lua_isfunction(L, -1);
    lua_pop(L, 2);
    if (!collectable)
        return luaL_error(L, "bad argument #1 to 'tolua.takeownership' ('%s' has no collector)",
                          toluaTypeOf(L, 1));
    return callRuntime(L, 1);
}

int checkedReleaseOwnership(lua_State* L)
{
    checkObject(L, 1);
    return callRuntime(L, 1);
}

// tolua.inherit(table, object): the table stands for the object in later calls.
int checkedInherit(lua_State* L)
{
    if (!lua_istable(L, 1))
        argumentError(L, 1, "table");
    checkObject(L, 2);
    return callRuntime(L, 2);
}

// tolua.setpeer(object, table or nil).
int checkedSetPeer(lua_State* L)
{
    checkObject(L, 1);
    if (!lua_istable(L, 2) && !lua_isnil(L, 2))
        argumentError(L, 2, "table or nil");
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 0);
    noteClassPeer(L, 1);                              // the fast member look-up reads peers from its side table
    return 0;
}

int checkedGetPeer(lua_State* L)
{
    checkObject(L, 1);
    return callRuntime(L, 1);
}

const luaL_Reg kChecked[] = {
    {"type", checkedType},
    {"cast", checkedCast},
    {"takeownership", checkedTakeOwnership},
    {"releaseownership", checkedReleaseOwnership},
    {"inherit", checkedInherit},
    {"setpeer", checkedSetPeer},
    {"getpeer", checkedGetPeer},
    {nullptr, nullptr},
};

} // namespace

void guardToluaRuntime(lua_State* L)
{
    lua_getglobal(L, "tolua");                        /* tolua */
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    for (const luaL_Reg* entry = kChecked; entry->name; ++entry) {
        lua_pushstring(L, entry->name);               /* tolua, name */
        lua_rawget(L, -2);                            /* tolua, original */
        if (!lua_iscfunction(L, -1)) {                /* not in this version of the runtime */
            lua_pop(L, 1);
            continue;
        }
        lua_pushstring(L, entry->name);               /* tolua, original, name */
        lua_pushcclosure(L, entry->func, 2);          /* tolua, checked */
        lua_pushstring(L, entry->name);
        lua_insert(L, -2);                            /* tolua, name, checked */
        lua_rawset(L, -3);                            /* tolua */
    }
    lua_pop(L, 1);
}

} // namespace engine
