// The member look-up of tolua++ classes as a Lua function that the JIT compiles into a table read
// for the common case (no peer, a method), with the runtime's walk behind it for everything else.
//
// The runtime's rule for `object[key]` (a userdata of class K): a non-nil value of the peer table
// (the userdata's environment) wins; otherwise each metatable from K up: for a numeric key its
// ".geti" function, for any other key its own raw entry, then its ".get" field getter; else nil.
// The fast path keeps that order. The peer is read from a weak side table (userdata -> peer) that
// every way of setting a peer updates, because Lua code cannot read a userdata's environment
// without a C call. A method found up the chain is remembered per class as the class table that
// holds it (not its value) and checked against the chain on every use, so a method replaced,
// removed or shadowed anywhere is seen at once.
#include "engine/script/ClassIndex.h"

extern "C" {
#include <lauxlib.h>
}

namespace engine {

namespace {

const char kPeers[] = "toluafix_peers";           // userdata -> peer table (weak keys and values)
const char kOwners[] = "toluafix_member_owners";  // class metatable -> its cache (key -> class holding it)
const char kMaker[] = "toluafix_index_maker";     // the Lua function that makes a class's __index
const char kSetfenvGuarded[] = "toluafix_setfenv_guarded";

// Makes the __index of one class. `stock` is the runtime's own event (behind a peer note), `slow`
// the walk that fills `owners`. Globals are captured when the chunk runs, before any script.
const char kMakerChunk[] = R"(
local type, getmetatable, rawget = type, getmetatable, rawget
return function(class, owners, peers, stock, slow)
  return function(object, key)
    if type(object) == "userdata" and getmetatable(object) == class then
      local peer = peers[object]
      if peer ~= nil then
        local value = peer[key]
        if value ~= nil then return value end
      end
      local owner = owners[key]
      if owner ~= nil then
        -- still the nearest class that holds the key: none below it has gained one since
        local c = class
        while c ~= owner and type(c) == "table" and rawget(c, key) == nil do
          c = getmetatable(c)
        end
        if c == owner then
          local value = rawget(owner, key)
          if value ~= nil then return value end
        end
      end
      return slow(object, key)
    end
    return stock(object, key)
  end
end
)";

void pushRegistryTable(lua_State* L, const char* name)
{
    lua_getfield(L, LUA_REGISTRYINDEX, name);         /* table or nil */
}

void ensureRegistryTable(lua_State* L, const char* name, const char* mode)
{
    pushRegistryTable(L, name);
    bool present = lua_istable(L, -1);
    lua_pop(L, 1);
    if (present)
        return;
    lua_newtable(L);                                  /* table */
    if (mode) {
        lua_newtable(L);                              /* table, mt */
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);                      /* table */
    }
    lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Empties every class's cache: modules opened since may have added members or field getters.
void clearCaches(lua_State* L)
{
    pushRegistryTable(L, kOwners);                    /* owners */
    lua_pushnil(L);
    while (lua_next(L, -2)) {                         /* owners, class, cache */
        lua_pushnil(L);
        while (lua_next(L, -2)) {                     /* owners, class, cache, key, owner */
            lua_pop(L, 1);                            /* owners, class, cache, key */
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, -4);                        /* owners, class, cache, key */
        }
        lua_pop(L, 1);                                /* owners, class */
    }
    lua_pop(L, 1);
}

// The runtime's __index (upvalue 1) for what the fast path does not serve; an array field read
// may give the userdata a peer.
int stockIndex(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);                                /* object, key, value */
    if (lua_type(L, 1) == LUA_TUSERDATA)
        noteClassPeer(L, 1);
    return 1;
}

// The runtime's walk up the class chain after the peer had nothing (upvalue 1: the class's cache,
// upvalue 2: stockIndex). A raw entry found is remembered with the class that holds it.
int slowIndex(lua_State* L)
{
    lua_settop(L, 2);
    bool numeric = lua_isnumber(L, 2);
    lua_pushvalue(L, 1);                              /* object, key, object */
    while (lua_getmetatable(L, -1)) {                 /* object, key, x, mt */
        lua_remove(L, -2);                            /* object, key, mt */
        if (numeric) {
            lua_pushliteral(L, ".geti");
            lua_rawget(L, -2);                        /* object, key, mt, geti */
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_call(L, 2, 1);
                return 1;
            }
        } else {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);                        /* object, key, mt, value */
            if (!lua_isnil(L, -1)) {
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 3);
                lua_rawset(L, lua_upvalueindex(1));   /* cache[key] = mt */
                return 1;
            }
            lua_pop(L, 1);
            lua_pushliteral(L, ".get");
            lua_rawget(L, -2);                        /* object, key, mt, getters */
            if (lua_istable(L, -1)) {
                lua_pushvalue(L, 2);
                lua_rawget(L, -2);                    /* object, key, mt, getters, getter */
                if (lua_iscfunction(L, -1)) {
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 2);
                    lua_call(L, 2, 1);
                    return 1;
                }
                if (lua_istable(L, -1)) {             /* an array field: the runtime builds its proxy */
                    lua_settop(L, 2);
                    lua_pushvalue(L, lua_upvalueindex(2));
                    lua_insert(L, 1);
                    lua_call(L, 2, 1);
                    return 1;
                }
            }
        }
        lua_settop(L, 3);                             /* object, key, mt */
    }
    lua_pushnil(L);
    return 1;
}

// __newindex. For a userdata, the runtime's event (upvalue 1), which calls a field setter or
// stores into the peer (making one when there is none), noted afterwards. For a class table that
// gains a key (`function Node:extra() end`): the table's own static-variable setter when it has
// one, else a raw store. The runtime's event would hand a derived class table on to the
// __newindex of its base, which hands it to itself again without end until the C stack runs out.
int newIndex(lua_State* L)
{
    lua_settop(L, 3);
    if (lua_type(L, 1) == LUA_TTABLE) {
        lua_pushliteral(L, ".set");
        lua_rawget(L, 1);                             /* t, k, v, setters */
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);                        /* t, k, v, setters, setter */
            if (lua_iscfunction(L, -1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 3);
                lua_call(L, 2, 0);
                return 0;
            }
        }
        lua_settop(L, 3);
        lua_rawset(L, 1);
        return 0;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_call(L, 3, 0);
    noteClassPeer(L, 1);
    return 0;
}

// debug.setfenv (upvalue 1) noting the peer of a userdata it changed.
int setfenvNoting(lua_State* L)
{
    int given = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, given, LUA_MULTRET);
    if (lua_type(L, 1) == LUA_TUSERDATA)
        noteClassPeer(L, 1);
    return lua_gettop(L);
}

void guardSetfenv(lua_State* L)
{
    pushRegistryTable(L, kSetfenvGuarded);
    bool done = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (done)
        return;
    lua_getglobal(L, "debug");                        /* debug */
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "setfenv");               /* debug, setfenv */
        if (lua_isfunction(L, -1)) {
            lua_pushcclosure(L, setfenvNoting, 1);    /* debug, noting */
            lua_setfield(L, -2, "setfenv");
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kSetfenvGuarded);
}

// Whether the table at `mt` is a class metatable of the runtime: the registry maps it back to
// the name under which the registry holds it.
bool isClassMetatable(lua_State* L, int name, int mt)
{
    lua_pushvalue(L, mt);
    lua_rawget(L, LUA_REGISTRYINDEX);                 /* name back, or nil */
    bool same = lua_type(L, -1) == LUA_TSTRING && lua_rawequal(L, -1, name);
    lua_pop(L, 1);
    return same;
}

// Installs the events on the class metatable at `mt` unless it has them already.
void installOn(lua_State* L, int mt)
{
    pushRegistryTable(L, kOwners);                    /* owners */
    lua_pushvalue(L, mt);
    lua_rawget(L, -2);                                /* owners, cache or nil */
    bool installed = !lua_isnil(L, -1);
    lua_pop(L, 1);
    lua_pushliteral(L, "__index");
    lua_rawget(L, mt);
    bool stockEvents = lua_iscfunction(L, -1);
    lua_pop(L, 1);
    if (installed || !stockEvents) {
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L);                                  /* owners, cache */
    lua_pushvalue(L, mt);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);                                /* owners, cache */
    int cache = lua_gettop(L);

    pushRegistryTable(L, kMaker);                     /* ..., maker */
    lua_pushvalue(L, mt);                             /* class */
    lua_pushvalue(L, cache);                          /* owners of this class */
    pushRegistryTable(L, kPeers);                     /* peers */
    lua_pushliteral(L, "__index");
    lua_rawget(L, mt);
    lua_pushcclosure(L, stockIndex, 1);               /* stock */
    lua_pushvalue(L, cache);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, slowIndex, 2);                /* slow */
    lua_call(L, 5, 1);                                /* owners, cache, index */
    lua_pushliteral(L, "__index");
    lua_insert(L, -2);
    lua_rawset(L, mt);                                /* owners, cache */

    lua_pushliteral(L, "__newindex");
    lua_rawget(L, mt);                                /* owners, cache, newindex */
    if (lua_iscfunction(L, -1)) {
        lua_pushcclosure(L, newIndex, 1);
        lua_pushliteral(L, "__newindex");
        lua_insert(L, -2);
        lua_rawset(L, mt);
    } else {
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
}

} // namespace

void noteClassPeer(lua_State* L, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    if (lua_type(L, index) != LUA_TUSERDATA)
        return;
    pushRegistryTable(L, kPeers);                     /* peers */
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, index);                          /* peers, object */
    lua_getfenv(L, index);                            /* peers, object, env */
    if (!lua_istable(L, -1) || lua_rawequal(L, -1, LUA_REGISTRYINDEX)) {
        lua_pop(L, 1);
        lua_pushnil(L);                               /* peers, object, nil */
    }
    lua_rawset(L, -3);                                /* peers */
    lua_pop(L, 1);
}

void installClassIndex(lua_State* L)
{
    int top = lua_gettop(L);
    ensureRegistryTable(L, kPeers, "kv");
    ensureRegistryTable(L, kOwners, nullptr);
    pushRegistryTable(L, kMaker);
    bool haveMaker = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!haveMaker) {
        if (luaL_loadbuffer(L, kMakerChunk, sizeof kMakerChunk - 1, "=class index") != 0) {
            lua_settop(L, top);
            return;
        }
        lua_call(L, 0, 1);                            /* maker */
        lua_setfield(L, LUA_REGISTRYINDEX, kMaker);
    }
    guardSetfenv(L);

    // Collect first: installing while lua_next walks the registry would be safe (no new registry
    // keys), but a list keeps the walk plain.
    lua_newtable(L);                                  /* classes */
    int classes = lua_gettop(L);
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {          /* classes, key, value */
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) &&
            isClassMetatable(L, lua_gettop(L) - 1, lua_gettop(L))) {
            lua_pushvalue(L, -1);
            lua_rawseti(L, classes, ++count);
        }
        lua_pop(L, 1);
    }
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, classes, i);
        installOn(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    clearCaches(L);
    lua_settop(L, top);
}

} // namespace engine
