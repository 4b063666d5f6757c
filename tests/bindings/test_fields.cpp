// Field accessors from the generated code: a fixed-capacity text field keeps at most capacity - 1
// characters, numbers convert, and a value of the wrong type raises the assignment error.
#include "engine/script/LuaEngine.h"

extern "C" {
#include <lauxlib.h>
}

#include <gtest/gtest.h>

int tolua_Fixture_open(lua_State* L);

namespace {

class FieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        L = engine::LuaEngine::defaultEngine()->getLuaStack()->getLuaState();
        tolua_Fixture_open(L);
        lua_settop(L, 0);
    }
    void run(const char* code)
    {
        ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
        // The state lives for the process; what the code left is collected now, so that the leak
        // checker (which does not see into Lua's heap) finds no native value held by garbage.
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    static lua_State* L;
};

lua_State* FieldTest::L = nullptr;

TEST_F(FieldTest, ATextFieldKeepsAtMostItsCapacityLessOne)
{
    run("local t = FixedText()\n"
        "t.name = 'abc'; assert(t.name == 'abc', t.name)\n"
        "t.name = 'a longer name than fits'; assert(t.name == 'a longe', t.name)\n"
        "t.name = 42; assert(t.name == '42', t.name)");
}

TEST_F(FieldTest, NumbersConvertAndWrongTypesRaiseTheAssignmentError)
{
    run("local t = FixedText()\n"
        "t.count = 7.9; assert(t.count == 7)\n"
        "t.ratio = 0.1; assert(math.abs(t.ratio - 0.1) < 1e-7 and t.ratio ~= 0.1)\n"
        "local ok, message = pcall(function() t.count = 'x' end)\n"
        "assert(not ok and string.find(message, 'invalid type in variable assignment.', 1, true), message)\n"
        "ok, message = pcall(function() t.name = {} end)\n"
        "assert(not ok and string.find(message, \"value is 'table'; 'string' expected.\", 1, true), message)");
}

TEST_F(FieldTest, ACxxExceptionBecomesALuaErrorNamingTheFunction)
{
    run("local t = FixedText()\n"
        "assert(t:check(3) == 3)\n"
        "local ok, message = pcall(t.check, t, -1)\n"
        "assert(not ok and string.find(message, \"C++ exception in function 'check': negative value\", 1, true), message)\n"
        "assert(t:check(4) == 4) -- nothing is left pending");
}

TEST_F(FieldTest, ANilTextFieldIsRefused)
{
    run("local t = FixedText()\n"
        "local ok, message = pcall(function() t.name = nil end)\n"
        "assert(not ok and string.find(message, \"value is 'nil'; 'string' expected.\", 1, true), message)");
}

} // namespace
