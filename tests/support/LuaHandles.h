// Callback handles for native tests: runs a chunk that returns a Lua function and makes a handle of
// it, as a binding does when it receives one.
#pragma once

#include "engine/script/LuaSupport.h"

extern "C" {
#include <lauxlib.h>
}

#include <gtest/gtest.h>

namespace quarnel_test {

inline int handleFor(lua_State* L, const char* code)
{
    int top = lua_gettop(L);
    EXPECT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
    int handle = toluafix_ref_function(L, -1, 0);
    lua_settop(L, top);
    return handle;
}

} // namespace quarnel_test
