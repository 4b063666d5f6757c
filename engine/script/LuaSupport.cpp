// Object tracking and function references over the tolua++ runtime.
#include "engine/script/LuaSupport.h"

#include "engine/base/Object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kPtrMapping[] = "toluafix_refid_ptr_mapping";
const char kTypeMapping[] = "toluafix_refid_type_mapping";
const char kFunctionMapping[] = "toluafix_refid_function_mapping";
// Per tracked object id: a table of the object's interface pointers (light userdata) to the type
// names they were pushed as (pointers to bases other than the first one, pushed plainly).
const char kInterfaceMapping[] = "toluafix_refid_interface_mapping";

int functionRefCounter = 0;

void pushRegistryTable(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_REGISTRYINDEX); /* ..., table */
}

void newRegistryTable(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the runtime's table of userdata by address (the ubox) for the metatable at `mt`: the
// metatable's own (shared along a class hierarchy) or, for types without one, the registry's.
void pushUbox(lua_State* L, int mt)
{
    if (lua_istable(L, mt)) {
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, mt);                  /* ..., ubox */
        if (lua_istable(L, -1))
            return;
        lua_pop(L, 1);
    }
    lua_pushstring(L, "tolua_ubox");
    lua_rawget(L, LUA_REGISTRYINDEX);       /* ..., ubox */
}

// Clears what the runtime keeps of `ptr` for the metatable on top of the stack: the pointer
// inside its userdata, its ubox entry and its registration for collection. Leaves the stack as it
// was.
void forgetAddress(lua_State* L, void* ptr)
{
    int mt = lua_gettop(L);
    pushUbox(L, mt);                        /* mt, ubox */
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, ptr);
        lua_rawget(L, -2);                  /* mt, ubox, ud */
        if (lua_isuserdata(L, -1))
            *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
        lua_pop(L, 1);                      /* mt, ubox */
        lua_pushlightuserdata(L, ptr);
        lua_pushnil(L);
        lua_rawset(L, -3);                  /* mt, ubox */
    }
    lua_pop(L, 1);                          /* mt */
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);       /* mt, gc */
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, ptr);
        lua_pushnil(L);
        lua_rawset(L, -3);                  /* mt, gc */
    }
    lua_pop(L, 1);                          /* mt */
}

void recordType(lua_State* L, int uid, const char* type)
{
    pushRegistryTable(L, kTypeMapping);      /* types */
    lua_pushinteger(L, uid);                 /* types, id */
    lua_pushstring(L, type);                 /* types, id, type */
    lua_rawset(L, -3);                       /* types */
    lua_pop(L, 1);
}

// The object's address and type under its id: what its death forgets.
void recordObject(lua_State* L, int uid, void* ptr, const char* type)
{
    pushRegistryTable(L, kPtrMapping);       /* ptrs */
    lua_pushinteger(L, uid);                 /* ptrs, id */
    lua_pushlightuserdata(L, ptr);           /* ptrs, id, ptr */
    lua_rawset(L, -3);                       /* ptrs */
    lua_pop(L, 1);
    recordType(L, uid, type);
}

// Whether the registered type `derived` has `base` among its bases (the runtime's "tolua_super"
// table: metatable -> set of base type names).
bool isDerivedFrom(lua_State* L, const char* derived, const char* base)
{
    int top = lua_gettop(L);
    lua_pushstring(L, "tolua_super");
    lua_rawget(L, LUA_REGISTRYINDEX);        /* super */
    luaL_getmetatable(L, derived);           /* super, mt */
    bool found = false;
    if (lua_istable(L, -2) && lua_istable(L, -1)) {
        lua_rawget(L, -2);                   /* super, bases */
        if (lua_istable(L, -1)) {
            lua_pushstring(L, base);
            lua_rawget(L, -2);               /* super, bases, flag */
            found = lua_toboolean(L, -1) != 0;
        }
    }
    lua_settop(L, top);
    return found;
}

} // namespace

void toluafix_open(lua_State* L)
{
    toluafix_forget_types();
    newRegistryTable(L, kPtrMapping);
    newRegistryTable(L, kTypeMapping);
    newRegistryTable(L, kFunctionMapping);
    newRegistryTable(L, kInterfaceMapping);
}

int toluafix_pushusertype_ccobject(lua_State* L, int uid, int* p_refid, void* ptr, const char* type)
{
    if (!ptr || !p_refid) {
        lua_pushnil(L);
        return -1;
    }
    int top = lua_gettop(L);
    if (*p_refid == 0) {
        *p_refid = uid;
        recordObject(L, uid, ptr, type);
    } else {
        // Pushed before: as the most derived type it has been pushed as, so that a userdata Lua has
        // collected in the meantime comes back with all its methods, whatever type this push names.
        pushRegistryTable(L, kTypeMapping);  /* types */
        lua_pushinteger(L, uid);
        lua_rawget(L, -2);                   /* types, recorded */
        const char* recorded = lua_tostring(L, -1);
        if (recorded && std::strcmp(recorded, type) != 0) {
            if (isDerivedFrom(L, recorded, type))
                type = recorded;             /* stays valid: the registry holds the string */
            else if (isDerivedFrom(L, type, recorded))
                recordType(L, uid, type);
        } else if (!recorded) {
            recordObject(L, uid, ptr, type); /* only its interfaces were pushed so far */
        }
    }
    tolua_pushusertype(L, ptr, type);        /* ..., [types, recorded], ud */
    lua_insert(L, top + 1);                  /* ..., ud, [types, recorded] */
    lua_settop(L, top + 1);                  /* ..., ud */
    return 0;
}

int toluafix_remove_ccobject_by_refid(lua_State* L, int refid)
{
    if (refid == 0)
        return -1;
    int top = lua_gettop(L);

    // The object's interfaces first: each is forgotten under the metatable of its type.
    pushRegistryTable(L, kInterfaceMapping);  /* ifaces */
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);                        /* ifaces, list */
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {             /* ifaces, list, ptr, type */
            void* iface = lua_touserdata(L, -2);
            luaL_getmetatable(L, lua_tostring(L, -1)); /* ifaces, list, ptr, type, mt */
            forgetAddress(L, iface);
            lua_pop(L, 2);                    /* ifaces, list, ptr */
        }
        lua_pushinteger(L, refid);
        lua_pushnil(L);
        lua_rawset(L, -4);                    /* ifaces, list */
    }
    lua_settop(L, top);

    pushRegistryTable(L, kPtrMapping);  /* ptrs */
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);                  /* ptrs, ptr */
    void* ptr = lua_touserdata(L, -1);
    lua_pop(L, 1);
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -3);                  /* ptrs */
    lua_pop(L, 1);

    pushRegistryTable(L, kTypeMapping); /* types */
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);                  /* types, type */
    const char* type = lua_tostring(L, -1);
    if (!ptr || !type) {
        lua_settop(L, top);
        return -1;
    }
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -4);                  /* types, type */

    luaL_getmetatable(L, type);         /* types, type, mt */
    forgetAddress(L, ptr);
    lua_settop(L, top);
    return 0;
}

int toluafix_ref_function(lua_State* L, int lo, int def)
{
    if (!lua_isfunction(L, lo))
        return 0;
    int refid = ++functionRefCounter;
    pushRegistryTable(L, kFunctionMapping); /* fns */
    lua_pushinteger(L, refid);              /* fns, id */
    lua_pushvalue(L, lo < 0 ? lo - 2 : lo); /* fns, id, fn */
    lua_rawset(L, -3);                      /* fns */
    lua_pop(L, 1);
    return refid;
}

void toluafix_get_function_by_refid(lua_State* L, int refid)
{
    pushRegistryTable(L, kFunctionMapping); /* fns */
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);                      /* fns, fn */
    lua_remove(L, -2);                      /* fn */
}

void toluafix_remove_function_by_refid(lua_State* L, int refid)
{
    pushRegistryTable(L, kFunctionMapping); /* fns */
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -3);                      /* fns */
    lua_pop(L, 1);
}

int toluafix_isfunction(lua_State* L, int lo, const char* type, int def, tolua_Error* err)
{
    if (lua_gettop(L) >= (lo < 0 ? -lo : lo) && lua_isfunction(L, lo))
        return 1;
    err->index = lo;
    err->array = 0;
    err->type = "[not function]";
    return 0;
}

void toluafix_pushtracked(lua_State* L, engine::Object* object, void* ptr, const char* type)
{
    if (!object) {
        lua_pushnil(L);
        return;
    }
    toluafix_pushusertype_ccobject(L, static_cast<int>(object->objectId()), object->luaIdField(), ptr, type);
}

void toluafix_pushinterface(lua_State* L, engine::Object* object, void* ptr, const char* type)
{
    if (!ptr) {
        lua_pushnil(L);
        return;
    }
    if (object) {
        int uid = static_cast<int>(object->objectId());
        *object->luaIdField() = uid;          /* its death now reaches toluafix_remove_ccobject_by_refid */
        pushRegistryTable(L, kInterfaceMapping); /* ifaces */
        lua_pushinteger(L, uid);
        lua_rawget(L, -2);                    /* ifaces, list */
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);                  /* ifaces, list */
            lua_pushinteger(L, uid);
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);                /* ifaces, list */
        }
        lua_pushlightuserdata(L, ptr);
        lua_pushstring(L, type);
        lua_rawset(L, -3);                    /* ifaces, list */
        lua_pop(L, 2);
    }
    tolua_pushusertype(L, ptr, type);
}

void toluafix_forget(lua_State* L, int lo, void* ptr)
{
    if (!ptr || !lua_isuserdata(L, lo))
        return;
    *static_cast<void**>(lua_touserdata(L, lo)) = nullptr;
    if (!lua_getmetatable(L, lo))           /* mt */
        lua_pushnil(L);
    forgetAddress(L, ptr);
    lua_pop(L, 1);
}

toluafix_TypeSlot toluafix_typeSlots[toluafix_kTypeSlots];
unsigned toluafix_typeGeneration = 1;

int toluafix_isusertype_slow(lua_State* L, int lo, const char* type, int def, tolua_Error* err)
{
    if (!tolua_isusertype(L, lo, type, def, err))
        return 0;
    if (lua_type(L, lo) == LUA_TUSERDATA && lua_getmetatable(L, lo)) {  /* mt */
        const void* metatable = lua_topointer(L, -1);
        lua_pop(L, 1);
        toluafix_type_slot(type, metatable) =
            toluafix_TypeSlot{type, metatable, lua_topointer(L, LUA_REGISTRYINDEX), toluafix_typeGeneration};
    }
    return 1;
}

int tolua_isluafunction(lua_State* L, int lo, int def, tolua_Error* err)
{
    int given = lua_gettop(L) >= std::abs(lo);
    if (def && !given)
        return 1;
    if (given && lua_isfunction(L, lo))
        return 1;
    err->index = lo;
    err->array = 0;
    err->type = given && lua_isnil(L, lo) ? "value" : "[not function]";
    return 0;
}

int tolua_ischeckedstring(lua_State* L, int lo, int def, tolua_Error* err)
{
    if (def && (lua_gettop(L) < std::abs(lo) || lua_isnil(L, lo)))
        return 1;
    if (lua_isstring(L, lo))
        return 1;
    err->index = lo;
    err->array = 0;
    err->type = "string";
    return 0;
}

void toluafix_error(lua_State* L, const char* message, tolua_Error* err)
{
    // The generated message of an argument failure is "#ferror in function 'NAME'."
    if (err && err->array == toluafix_kDestroyedArgument && message[0] == '#' && message[1] == 'f') {
        const char* open = std::strchr(message, '\'');
        const char* close = open ? std::strrchr(message, '\'') : nullptr;
        int nameLength = open && close > open ? static_cast<int>(close - open - 1) : 0;
        const char* type = err->type;
        if (std::strncmp(type, "const ", 6) == 0)
            type += 6;
        char text[256];
        std::snprintf(text, sizeof text, "invalid '%s' in argument #%d of '%.*s'", type, err->index, nameLength,
                      open ? open + 1 : "");
        luaL_error(L, "%s", text);
        return;
    }
    tolua_error(L, message, err);
}

int tolua_isstringornil(lua_State* L, int lo, int def, tolua_Error* err)
{
    if (lua_gettop(L) >= std::abs(lo) && lua_isnil(L, lo))
        return 1;
    return tolua_ischeckedstring(L, lo, def, err);
}

bool toluafix_exceptionPending = false;

namespace {
char exceptionMessage[256];
} // namespace

void toluafix_keep_exception(const char* message)
{
    std::snprintf(exceptionMessage, sizeof exceptionMessage, "%s", message ? message : "");
    toluafix_exceptionPending = true;
}

int toluafix_raise_exception(lua_State* L, const char* function)
{
    toluafix_exceptionPending = false;
    return luaL_error(L, "C++ exception in function '%s': %s", function, exceptionMessage);
}
