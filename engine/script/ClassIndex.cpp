// The member look-up of tolua++ classes as a Lua function that the JIT compiles into a table read
// for the common case (no peer, a method), with the runtime's walk behind it for everything else.
//
// The runtime's rule for `object[key]` (a userdata of class K): a non-nil value of the peer table
// (the userdata's environment) wins; otherwise each metatable from K up: for a numeric key its
// ".geti" function, for any other key its own raw entry, then its ".get" field getter; else nil.
// The fast path keeps that order. The peer is read from a weak side table (userdata -> peer) that
// every way of setting a peer updates, because Lua code cannot read a userdata's environment
// without a C call. A method found up the chain is remembered per class as the class table that
// holds it (not its value), a field as its class and getter, and both are checked against the
// chain on every use, so a member replaced, removed or shadowed anywhere is seen at once.
#include "engine/script/ClassIndex.h"

extern "C" {
#include <lauxlib.h>
}

#include <initializer_list>

namespace engine {

namespace {

const char kPeers[] = "toluafix_peers";           // userdata -> peer table (weak keys and values)
const char kOwners[] = "toluafix_member_owners";  // class metatable -> its cache (key -> class holding it)
const char kCaches[] = "toluafix_member_caches";  // every cache table of every class -> true
const char kMaker[] = "toluafix_index_maker";     // the Lua function that makes a class's __index
const char kSetfenvGuarded[] = "toluafix_setfenv_guarded";

// Makes the __index of one class. `stock` is the runtime's own event (behind a peer note), `slow`
// the walk that fills `owners`. Globals are captured when the chunk runs, before any script.
const char kMakerChunk[] = R"(
local type, getmetatable, rawget = type, getmetatable, rawget

-- Whether `holder` is still the nearest class from `class` up with an entry for `key`: no class
-- below it has gained one since (field getters change only when modules register, which empties
-- the caches).
local function nearest(class, holder, key)
  local c = class
  while c ~= holder and type(c) == "table" and rawget(c, key) == nil do
    c = getmetatable(c)
  end
  return c == holder
end

return function(class, owners, holders, getters, peers, stock, slow)
  return function(object, key)
    if type(object) == "userdata" and getmetatable(object) == class then
      local peer = peers[object]
      if peer ~= nil then
        local value = peer[key]
        if value ~= nil then return value end
      end
      local owner = owners[key]
      if owner ~= nil then
        if nearest(class, owner, key) then
          local value = rawget(owner, key)
          if value ~= nil then return value end
        end
      else
        local holder = holders[key]
        if holder ~= nil and nearest(class, holder, key) and rawget(holder, key) == nil then
          local getter, list = getters[key], rawget(holder, ".get")
          if type(list) == "table" and rawget(list, key) == getter then
            return (getter(object, key))
          end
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

// Empties every class's caches: modules opened since may have added members or field getters.
void clearCaches(lua_State* L)
{
    pushRegistryTable(L, kCaches);                    /* caches */
    lua_pushnil(L);
    while (lua_next(L, -2)) {                         /* caches, cache, true */
        lua_pop(L, 1);                                /* caches, cache */
        lua_pushnil(L);
        while (lua_next(L, -2)) {                     /* caches, cache, key, value */
            lua_pop(L, 1);                            /* caches, cache, key */
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, -4);                        /* caches, cache, key */
        }
    }
    lua_pop(L, 1);
}

// The runtime's __index (upvalue 1, a C function without upvalues of its own, called directly) for
// what the fast path does not serve; an array field read may give the userdata a peer.
int stockIndex(lua_State* L)
{
    lua_settop(L, 2);
    int results = lua_tocfunction(L, lua_upvalueindex(1))(L);  /* object, key, ..., value */
    if (lua_type(L, 1) == LUA_TUSERDATA)
        noteClassPeer(L, 1);
    return results;
}

// The runtime's walk up the class chain after the peer had nothing (upvalues: the class's owners,
// stockIndex, the field holders and their getters). A raw entry found is remembered with the class
// that holds it, a field getter with its class and itself.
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
                lua_rawset(L, lua_upvalueindex(1));   /* owners[key] = mt */
                lua_pushvalue(L, 2);
                lua_pushnil(L);
                lua_rawset(L, lua_upvalueindex(3));   /* holders[key] = nil */
                return 1;
            }
            lua_pop(L, 1);
            lua_pushliteral(L, ".get");
            lua_rawget(L, -2);                        /* object, key, mt, getters */
            if (lua_istable(L, -1)) {
                lua_pushvalue(L, 2);
                lua_rawget(L, -2);                    /* object, key, mt, getters, getter */
                if (lua_iscfunction(L, -1)) {
                    lua_pushvalue(L, 2);
                    lua_pushvalue(L, 3);
                    lua_rawset(L, lua_upvalueindex(3));   /* holders[key] = mt */
                    lua_pushvalue(L, 2);
                    lua_pushvalue(L, -2);
                    lua_rawset(L, lua_upvalueindex(4));   /* getters[key] = getter */
                    lua_pushvalue(L, 2);
                    lua_pushnil(L);
                    lua_rawset(L, lua_upvalueindex(1));   /* owners[key] = nil */
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 2);
                    lua_call(L, 2, 1);
                    return 1;
                }
                if (lua_istable(L, -1)) {             /* an array field: the runtime builds its proxy */
                    lua_settop(L, 2);
                    lua_pushvalue(L, lua_upvalueindex(2));
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 2);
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

// __newindex. For a userdata, the runtime's event (upvalue 1, a C function without upvalues of its
// own, called directly), which calls a field setter or stores into the peer (making one when there
// is none); a new peer goes into the side table (upvalue 2). For a class table that gains a key
// (`function Node:extra() end`): the table's own static-variable setter when it has one, else a
// raw store. The runtime's event would hand a derived class table on to the __newindex of its
// base, which hands it to itself again without end until the C stack runs out.
int newIndex(lua_State* L)
{
    lua_settop(L, 3);
    int kind = lua_type(L, 1);
    if (kind == LUA_TTABLE) {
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
    lua_tocfunction(L, lua_upvalueindex(1))(L);      /* object, ... */
    if (kind != LUA_TUSERDATA)
        return 0;
    lua_settop(L, 1);
    lua_getfenv(L, 1);                                /* object, env */
    if (lua_rawequal(L, -1, LUA_REGISTRYINDEX))       /* no peer, none made */
        return 0;
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(2));               /* object, env, known */
    if (!lua_rawequal(L, -1, -2)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_rawset(L, lua_upvalueindex(2));
    }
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

// Whether the value at `index` is a C function without upvalues (the runtime's class events, which
// the replacements call directly on their own stack).
bool isPlainCFunction(lua_State* L, int index)
{
    if (!lua_iscfunction(L, index))
        return false;
    if (lua_getupvalue(L, index, 1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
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
    lua_pushliteral(L, "__newindex");
    lua_rawget(L, mt);
    bool stockEvents = isPlainCFunction(L, -2) && isPlainCFunction(L, -1);
    lua_pop(L, 2);
    if (installed || !stockEvents) {
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L);                                  /* owners, cache */
    lua_pushvalue(L, mt);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);                                /* owners, cache */
    int cache = lua_gettop(L);
    lua_newtable(L);                                  /* owners, cache, holders */
    int holders = lua_gettop(L);
    lua_newtable(L);                                  /* owners, cache, holders, getters */
    int getters = lua_gettop(L);
    pushRegistryTable(L, kCaches);                    /* ..., caches */
    for (int table : {cache, holders, getters}) {
        lua_pushvalue(L, table);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);

    pushRegistryTable(L, kMaker);                     /* ..., maker */
    lua_pushvalue(L, mt);                             /* class */
    lua_pushvalue(L, cache);                          /* owners of this class */
    lua_pushvalue(L, holders);
    lua_pushvalue(L, getters);
    pushRegistryTable(L, kPeers);                     /* peers */
    lua_pushliteral(L, "__index");
    lua_rawget(L, mt);
    lua_pushcclosure(L, stockIndex, 1);               /* stock */
    lua_pushvalue(L, cache);
    lua_pushvalue(L, -2);
    lua_pushvalue(L, holders);
    lua_pushvalue(L, getters);
    lua_pushcclosure(L, slowIndex, 4);                /* slow */
    lua_call(L, 7, 1);                                /* owners, cache, holders, getters, index */
    lua_pushliteral(L, "__index");
    lua_insert(L, -2);
    lua_rawset(L, mt);                                /* owners, cache, holders, getters */

    lua_pushliteral(L, "__newindex");
    lua_rawget(L, mt);                                /* ..., newindex */
    pushRegistryTable(L, kPeers);                     /* ..., newindex, peers */
    lua_pushcclosure(L, newIndex, 2);
    lua_pushliteral(L, "__newindex");
    lua_insert(L, -2);
    lua_rawset(L, mt);
    lua_settop(L, cache - 2);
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
    ensureRegistryTable(L, kCaches, nullptr);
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
