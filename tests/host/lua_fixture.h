// A fresh LuaJIT state per test with the host globals and qvdebug registered.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "host/LuaGlobals.h"
#include "host/qvdebug.h"

class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        registerLuaGlobals(L);
        luaopen_qvdebug(L);
        lua_settop(L, 0);
    }
    void TearDown() override { lua_close(L); }

    // Loads `code` under `chunkName` and runs it; true on success, else `error` holds the message.
    bool run(const std::string& code, const char* chunkName = "=test", int results = LUA_MULTRET)
    {
        lua_settop(L, 0);
        if (luaL_loadbuffer(L, code.data(), code.size(), chunkName) != 0 || lua_pcall(L, 0, results, 0) != 0) {
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_settop(L, 0);
            return false;
        }
        return true;
    }

    // Runs `code`, which must return one string, and gives its exact bytes.
    std::string str(const std::string& code)
    {
        EXPECT_TRUE(run(code, "=test", 1)) << error;
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        EXPECT_EQ(lua_type(L, -1), LUA_TSTRING) << code;
        return s ? std::string(s, len) : std::string("<not a string>");
    }

    lua_State* L = nullptr;
    std::string error;
};
