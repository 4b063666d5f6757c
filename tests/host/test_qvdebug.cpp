// qvdebug: stack levels as seen from inside its C functions, on chunks loaded under known names.
#include "lua_fixture.h"

namespace {

class Qvdebug : public LuaFixture {
protected:
    // Loads a chunk under `name` and leaves what it returns in the global `global`.
    void define(const char* global, const char* name, const std::string& code)
    {
        ASSERT_TRUE(run(code, name, 1)) << error;
        lua_setglobal(L, global);
    }
};

TEST_F(Qvdebug, GetStackSourceOfTheCallingFunction)
{
    define("probe", "@scripts/probe.lua",
           "local function probe()\n"
           "  local a, b, c, d, e, f, g = qvdebug.GetStackSource(1)\n" // line 2
           "  return a, b, c, d, e, f, g\n"
           "end\n"
           "return probe\n");
    ASSERT_TRUE(run("return probe()")) << error;
    ASSERT_EQ(lua_gettop(L), 7);
    EXPECT_EQ(std::string(lua_tostring(L, 2)), "@scripts/probe.lua");
    EXPECT_EQ(std::string(lua_tostring(L, 4)), "Lua");
    EXPECT_EQ(std::string(lua_tostring(L, 5)), "scripts/probe.lua");
    EXPECT_EQ(lua_tointeger(L, 6), 2);
    EXPECT_EQ(lua_tointeger(L, 7), 1);

    // A global function called by name reports that name.
    ASSERT_TRUE(run("function named() local a, b, c = qvdebug.GetStackSource(1) return a, c end", "@n.lua"));
    ASSERT_TRUE(run("local n, w = named() return n, w"));
    EXPECT_STREQ(lua_tostring(L, 1), "named");
    EXPECT_STREQ(lua_tostring(L, 2), "global");
}

TEST_F(Qvdebug, GetStackSourceOfItselfAndOfMissingLevels)
{
    ASSERT_TRUE(run("return qvdebug.GetStackSource(0)"));
    ASSERT_EQ(lua_gettop(L), 7);
    EXPECT_STREQ(lua_tostring(L, 4), "C");
    EXPECT_EQ(lua_tointeger(L, 6), -1);

    ASSERT_TRUE(run("return select('#', qvdebug.GetStackSource(100))"));
    EXPECT_EQ(lua_tointeger(L, 1), 0);
    ASSERT_TRUE(run("return select('#', qvdebug.GetStackSource(-1))"));
    EXPECT_EQ(lua_tointeger(L, 1), 0);
    // A non-number counts as level 0.
    ASSERT_TRUE(run("local n, s, nw, what = qvdebug.GetStackSource('x') return what"));
    EXPECT_STREQ(lua_tostring(L, 1), "C");
}

TEST_F(Qvdebug, StackDepth)
{
    define("depth", "@d.lua", "return function(limit) local d = qvdebug.StackDepth(limit) return d end");
    define("deeper", "@d.lua", "return function(limit) local d = depth(limit) return d end");
    ASSERT_TRUE(run("return depth(1000), deeper(1000), depth(0), depth(-5), depth(1), depth(2^30)"));
    const lua_Integer shallow = lua_tointeger(L, 1);
    EXPECT_GE(shallow, 3); // the C function, depth, the test chunk
    EXPECT_EQ(lua_tointeger(L, 2), shallow + 1);
    EXPECT_EQ(lua_tointeger(L, 3), 1);
    EXPECT_EQ(lua_tointeger(L, 4), -5);
    EXPECT_EQ(lua_tointeger(L, 5), 2);
    EXPECT_EQ(lua_tointeger(L, 6), shallow); // a huge limit gives the same answer
}

TEST_F(Qvdebug, InDebuggerLooksFiveCallersUp)
{
    // Chunk A: `check` asks; `viaA` calls it from A. Chunk B: a chain of n functions, then `check`.
    define("A", "@debugger.lua",
           "local A = {}\n"
           "function A.check() local r = qvdebug.InDebugger() return r end\n"
           "function A.viaA() local r = A.check() return r end\n"
           "function A.outer(n) local r = B.chain(n) return r end\n"
           "return A\n");
    define("B", "@game.lua",
           "local B = {}\n"
           "function B.chain(n) if n == 0 then local r = A.check() return r end\n"
           "  local r = B.chain(n - 1) return r end\n"
           "return B\n");
    struct Case {
        const char* code;
        bool answer;
    } cases[] = {
        {"return A.viaA()", true},
        {"return A.check()", false},      // called from the test chunk only
        {"return B.chain(6)", false},     // five callers from game.lua, then others
        {"return A.outer(3)", true},      // A.outer at level 6: seen
        {"return A.outer(4)", false},     // chain(0)..chain(4) fill levels 2..6: A.outer at 7 unseen
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run(c.code)) << error;
        ASSERT_TRUE(lua_isboolean(L, 1)) << c.code;
        EXPECT_EQ(lua_toboolean(L, 1) != 0, c.answer) << c.code;
    }
}

TEST_F(Qvdebug, ModuleTableAndPackageEntry)
{
    ASSERT_TRUE(run("return package.loaded.qvdebug == qvdebug, type(qvdebug.GetStackSource),"
                    " type(qvdebug.InDebugger), type(qvdebug.StackDepth)"));
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_STREQ(lua_tostring(L, 2), "function");
    EXPECT_STREQ(lua_tostring(L, 3), "function");
    EXPECT_STREQ(lua_tostring(L, 4), "function");
}

} // namespace
