// The engine's additions to the tolua++ runtime: identity-tracked pushes of engine objects and
// references to Lua functions (callback handles). Game thread only.
#pragma once

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

// The type of a Lua function parameter in .pkg files: the binding turns the function into a new
// callback handle.
typedef int LUA_FUNCTION;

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

// The generated code's tracked push of a typed pointer; `object` is the same pointer seen as its
// engine object base.
namespace engine {
class Object;
}
void toluafix_pushtracked(lua_State* L, engine::Object* object, void* ptr, const char* type);
