// The engine's additions to the tolua++ runtime: identity-tracked pushes of engine objects and
// references to Lua functions (callback handles). Game thread only.
#pragma once

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include "engine/base/Object.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <type_traits>

// The type of a Lua function parameter in .pkg files: the binding turns the function into a new
// callback handle.
typedef int LUA_FUNCTION;
// The type of a text parameter in .pkg files whose native side defines what null means (a missing
// placeholder, an empty value): a string or a number as for `const char*`, and nil as null. A
// missing argument is still an argument error.
typedef const char* LUA_STRING_OR_NIL;

// Creates the registry tables below in a fresh Lua state.
void toluafix_open(lua_State* L);

// Pushes an engine object with identity tracking: `uid` is its object id and `p_refid` the address of
// its Lua id field. The first push stores uid in the field and records uid -> pointer and uid -> type
// in "toluafix_refid_ptr_mapping" and "toluafix_refid_type_mapping". A null pointer pushes nil.
int toluafix_pushusertype_ccobject(lua_State* L, int uid, int* p_refid, void* ptr, const char* type);

// Forgets a tracked object and clears the pointer inside its userdata, so that later calls through
// that userdata fail with the binding's invalid 'self' error.
int toluafix_remove_ccobject_by_refid(lua_State* L, int refid);

// Makes a new callback handle for the function at `lo` in "toluafix_refid_function_mapping":
// handles count from 1, every call makes a new one; 0 (nothing stored) when the value is no function.
int toluafix_ref_function(lua_State* L, int lo, int def);
// Pushes the function of a handle (nil when there is none).
void toluafix_get_function_by_refid(lua_State* L, int refid);
void toluafix_remove_function_by_refid(lua_State* L, int refid);

// The argument test for a Lua function parameter ("[not function]" when it fails).
int toluafix_isfunction(lua_State* L, int lo, const char* type, int def, tolua_Error* err);

// The generated code's test of a user type (self and object arguments), with the runtime's answer:
// the value's metatable is the type's or one of a derived class. A userdata whose metatable has
// passed the test for `type` before passes at once, through a process-wide cache of (type name
// address, metatable, registry, generation) slots: `type` is a string literal of the generated
// code, a metatable that once passed always does (the runtime only ever adds base classes), and the
// generation changes whenever a module is opened into a state or a state is closed, so that a
// table at the address of a dead state's metatable is never taken for it. Every other value, and
// a first meeting, goes to the runtime's tolua_isusertype, which also fills in the error.
struct toluafix_TypeSlot {
    const char* type;
    const void* metatable;
    const void* registry;
    unsigned generation;
};
constexpr unsigned toluafix_kTypeSlots = 1024;
extern toluafix_TypeSlot toluafix_typeSlots[toluafix_kTypeSlots];
extern unsigned toluafix_typeGeneration;
inline toluafix_TypeSlot& toluafix_type_slot(const char* type, const void* metatable)
{
    auto mix = reinterpret_cast<std::uintptr_t>(type) ^ (reinterpret_cast<std::uintptr_t>(metatable) >> 4);
    return toluafix_typeSlots[(mix ^ (mix >> 10)) % toluafix_kTypeSlots];
}
// Forgets every slot (a state opened a module or was closed).
inline void toluafix_forget_types()
{
    ++toluafix_typeGeneration;
}
int toluafix_isusertype_slow(lua_State* L, int lo, const char* type, int def, tolua_Error* err);
inline int toluafix_isusertype(lua_State* L, int lo, const char* type, int def, tolua_Error* err)
{
    if (lua_type(L, lo) == LUA_TUSERDATA && lua_getmetatable(L, lo)) {  /* mt */
        const void* metatable = lua_topointer(L, -1);
        lua_pop(L, 1);
        const toluafix_TypeSlot& slot = toluafix_type_slot(type, metatable);
        if (slot.type == type && slot.metatable == metatable && slot.generation == toluafix_typeGeneration &&
            slot.registry == lua_topointer(L, LUA_REGISTRYINDEX))
            return 1;
    }
    return toluafix_isusertype_slow(L, lo, type, def, err);
}

// The generated code's test of an object argument other than self (tolua_hook.lua puts it in
// place of toluafix_isusertype there): the same test, and a userdata whose object the engine has
// destroyed (or `delete` has taken) fails it with a mark of its own, which toluafix_error turns
// into "invalid '<type>' in argument #N of '<function>'", as a destroyed self raises invalid
// 'self'. A nil still passes (a null pointer).
constexpr int toluafix_kDestroyedArgument = -1; // in tolua_Error::array, which the runtime sets to 0 or 1
inline int toluafix_isliveusertype(lua_State* L, int lo, const char* type, int def, tolua_Error* err)
{
    if (!toluafix_isusertype(L, lo, type, def, err))
        return 0;
    // Past the test the value is a full userdata of the type, a nil or no value (null here).
    void* block = lua_touserdata(L, lo);
    if (block && *static_cast<void**>(block) == nullptr) {
        err->index = lo;
        err->array = toluafix_kDestroyedArgument;
        err->type = type;
        return 0;
    }
    return 1;
}

// The generated code's error call (tolua_hook.lua maps tolua_error to it): the runtime's, except
// for an argument that toluafix_isliveusertype found destroyed. Does not return.
void toluafix_error(lua_State* L, const char* message, tolua_Error* err);

// The generated code's test that nothing follows the last argument (tolua_hook.lua maps
// tolua_isnoobj to it), inline.
inline int toluafix_isnoobj(lua_State* L, int lo, tolua_Error* err)
{
    return lua_gettop(L) < std::abs(lo) || tolua_isnoobj(L, lo, err);
}

// The generated registration function opens the runtime through this (tolua_hook.lua maps
// tolua_open to it): a state gains classes, so the type slots are forgotten.
inline void toluafix_open_bindings(lua_State* L)
{
    toluafix_forget_types();
    tolua_open(L);
}

// The generated code's conversion of a user type: a full userdata holds the object's address; every
// other value (a table standing for an object, an omitted argument) goes to the runtime.
inline void* toluafix_tousertype(lua_State* L, int lo, void* def)
{
    if (lua_type(L, lo) == LUA_TUSERDATA)
        return *static_cast<void**>(lua_touserdata(L, lo));
    return tolua_tousertype(L, lo, def);
}

// The generated code's tracked push of a typed pointer; `object` is the same pointer seen as its
// engine object base.
void toluafix_pushtracked(lua_State* L, engine::Object* object, void* ptr, const char* type);

// The generator's push of a tracked type T (tolua_hook.lua names it for every type of
// tracked_types.lua); T derives from the engine object base.
template <typename T>
void toluafix_pushtracked(lua_State* L, void* ptr, const char* type)
{
    toluafix_pushtracked(L, static_cast<engine::Object*>(static_cast<T*>(ptr)), ptr, type);
}

// The push of an interface type: a polymorphic class that is no engine object itself but may be a
// base of one other than its first (a delegate, a data source). The pointer is pushed plainly; when
// it belongs to an engine object, the object's death forgets it as it forgets the object's own
// userdata, so that a script holding the interface gets the invalid 'self' error, not a dead object.
void toluafix_pushinterface(lua_State* L, engine::Object* object, void* ptr, const char* type);

template <typename T>
void toluafix_pushinterface(lua_State* L, void* ptr, const char* type)
{
    toluafix_pushinterface(L, ptr ? dynamic_cast<engine::Object*>(static_cast<T*>(ptr)) : nullptr, ptr, type);
}

// Forgets every record of `ptr` that Lua keeps before the object is destroyed by `delete`: the
// pointer inside the userdata at `lo` (later calls through it raise the invalid 'self' error), the
// runtime's userdata for the address and its registration for collection.
void toluafix_forget(lua_State* L, int lo, void* ptr);

// C++ exceptions in bindings: the generated code keeps the message of one that the native call
// threw, leaves the try block, then raises "C++ exception in function '<name>': <message>" as a
// Lua error.
void toluafix_keep_exception(const char* message);
extern bool toluafix_exceptionPending; // set by toluafix_keep_exception, cleared by the raise
inline bool toluafix_exception_pending()
{
    return toluafix_exceptionPending;
}
int toluafix_raise_exception(lua_State* L, const char* function);

// The same for a hand-written Lua C function: runs `body` (which returns the number of results it
// pushed) and turns a C++ exception it throws into that Lua error. Lua errors pass through.
template <typename Body>
int toluafix_guarded(lua_State* L, const char* function, Body body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        toluafix_keep_exception(e.what());
    }
    return toluafix_raise_exception(L, function);
}

// The kinds that tolua_hook.lua adds to the generator's basic types: tolua_is<kind>,
// tolua_to<kind> and tolua_push<kind>.

// LUA_FUNCTION: a Lua function, which becomes a new callback handle. A nil names "value" as the
// expected type, anything else "[not function]".
int tolua_isluafunction(lua_State* L, int lo, int def, tolua_Error* err);
inline int tolua_toluafunction(lua_State* L, int lo, int def)
{
    return toluafix_ref_function(L, lo, def);
}
inline void tolua_pushluafunction(lua_State* L, int handle)
{
    toluafix_get_function_by_refid(L, handle);
}

// Numbers: tolua_tocheckednumber gives a value that converts to any arithmetic type (the generated
// code casts it to the parameter's type) with a range check: NaN gives 0 for integers, a value
// outside an integer type's range gives its nearest end, a negative value given to an unsigned type
// wraps as the conversion through a 64-bit signed integer does (-1 is the largest value), and a
// float beyond float's range becomes an infinity.
template <typename T>
T toluafix_convert(lua_Number value)
{
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (sizeof(T) < sizeof(lua_Number)) {
            if (value > std::numeric_limits<T>::max())
                return std::numeric_limits<T>::infinity();
            if (value < std::numeric_limits<T>::lowest())
                return -std::numeric_limits<T>::infinity();
        }
        return static_cast<T>(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value != 0;
    } else {
        if (value != value)
            return 0;
        lua_Number whole = std::trunc(value);
        if (whole >= static_cast<lua_Number>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        if constexpr (std::is_signed_v<T>) {
            if (whole <= static_cast<lua_Number>(std::numeric_limits<T>::lowest()))
                return std::numeric_limits<T>::lowest();
            return static_cast<T>(whole);
        } else {
            if (whole >= 0)
                return static_cast<T>(whole);
            if (whole <= static_cast<lua_Number>(std::numeric_limits<long long>::lowest()))
                return static_cast<T>(std::numeric_limits<long long>::lowest());
            return static_cast<T>(static_cast<long long>(whole));
        }
    }
}

struct toluafix_Number {
    lua_Number value;
    template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
    operator T() const
    {
        return toluafix_convert<T>(value);
    }
};

// A number takes the inline path; everything else (numeric strings, defaults, the error) the
// runtime's.
inline int tolua_ischeckednumber(lua_State* L, int lo, int def, tolua_Error* err)
{
    return lua_type(L, lo) == LUA_TNUMBER || tolua_isnumber(L, lo, def, err);
}
inline toluafix_Number tolua_tocheckednumber(lua_State* L, int lo, lua_Number def)
{
    // An argument that is not there reads as 0, so only a non-zero default needs the count.
    if (def == 0)
        return toluafix_Number{lua_tonumber(L, lo)};
    return toluafix_Number{lua_gettop(L) < std::abs(lo) ? def : lua_tonumber(L, lo)};
}
inline void tolua_pushcheckednumber(lua_State* L, lua_Number value)
{
    tolua_pushnumber(L, value);
}

// C strings: a string or a number. A nil is refused, so native code never receives a null pointer
// it did not ask for, except where the parameter has a default: there an omitted argument and a nil
// both take the default (which may be NULL, for parameters whose native side accepts none).
int tolua_ischeckedstring(lua_State* L, int lo, int def, tolua_Error* err);
inline const char* tolua_tocheckedstring(lua_State* L, int lo, const char* def)
{
    return lua_gettop(L) < std::abs(lo) || lua_isnil(L, lo) ? def : lua_tostring(L, lo);
}
inline void tolua_pushcheckedstring(lua_State* L, const char* value)
{
    tolua_pushstring(L, value);
}

// LUA_STRING_OR_NIL: as a C string, and an explicit nil converts to null.
int tolua_isstringornil(lua_State* L, int lo, int def, tolua_Error* err);
inline const char* tolua_tostringornil(lua_State* L, int lo, const char* def)
{
    return tolua_tocheckedstring(L, lo, def);
}
inline void tolua_pushstringornil(lua_State* L, const char* value)
{
    tolua_pushstring(L, value);
}
