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

TEST_F(FieldTest, EveryNumberConvertsWithARangeCheck)
{
    // field, value given, value read back (as Lua sees it)
    run("local t = FixedText()\n"
        "local huge, nan = 1e308, 0 / 0\n"
        "local cases = {\n"
        "  {'count', 7.9, 7}, {'count', -7.9, -7}, {'count', nan, 0},\n"
        "  {'count', huge, 2147483647}, {'count', -huge, -2147483648}, {'count', 1 / 0, 2147483647},\n"
        "  {'mask', 4294967295, 4294967295}, {'mask', -1, 4294967295}, {'mask', huge, 4294967295},\n"
        "  {'mask', -huge, 0}, {'mask', nan, 0},\n"
        "  {'level', 300, 255}, {'level', -1, 255}, {'level', 12.7, 12},\n"
        "  {'wide', 2^62, 2^62}, {'wide', huge, 2^63}, {'wide', nan, 0},\n"
        "  {'ratio', huge, 1 / 0}, {'ratio', -huge, -1 / 0}, {'ratio', 0.5, 0.5},\n"
        "}\n"
        "for _, c in ipairs(cases) do\n"
        "  t[c[1]] = c[2]\n"
        "  assert(t[c[1]] == c[3], c[1] .. ' = ' .. tostring(c[2]) .. ' gave ' .. tostring(t[c[1]]))\n"
        "end\n"
        "t.ratio = nan; assert(t.ratio ~= t.ratio)");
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
