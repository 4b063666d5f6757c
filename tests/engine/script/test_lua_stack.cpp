// Calls from native code into Lua through callback handles, and the object tracking.
#include "engine/base/Log.h"
#include "engine/base/ScriptCallback.h"
#include "engine/nodes/Node.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaSupport.h"

extern "C" {
#include <lauxlib.h>
}

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// Tests calls from native code into Lua on the default engine's state: a Lua global becomes an
// integer handle, the handle is called with ScriptArg values, and results, log lines and stack
// height are checked. The state persists from test to test, so globals stay defined and the
// fixture resets the one that changes error reporting. The engine's log lines are collected by a
// sink that lives only as long as the test. ScriptCallback is tested as the owner of such a
// handle.
class LuaStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stack = engine::LuaEngine::defaultEngine()->getLuaStack();
        L = stack->getLuaState();
        // The sink captures `this`, so it must be removed before the fixture object dies; TearDown
        // does that.
        sink = engine::addLogSink([this](int, const std::string& line) { lines.push_back(line); });
        // While this global holds a function, errors go to it and not to the log. One test below
        // defines it, and the state carries it over, so it is cleared before each test.
        run("__G__TRACKBACK__ = nil");
    }
    void TearDown() override { engine::removeLogSink(sink); }

    // Empties the whole Lua stack after a successful run, including values the caller had pushed,
    // so call it only when nothing there is still needed. A failed assertion here returns from
    // this helper, not from the calling test.
    void run(const char* code)
    {
        ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    // Makes a new reference on each call, even for the same function, and also empties the stack.
    // A global that is not a function gives 0.
    int handleOf(const char* global)
    {
        lua_getglobal(L, global);
        int handle = toluafix_ref_function(L, -1, 0);
        lua_settop(L, 0);
        return handle;
    }

    engine::LuaStack* stack = nullptr;
    lua_State* L = nullptr;
    int sink = 0;
    std::vector<std::string> lines;
};

TEST_F(LuaStackTest, HandlesCountUpAndNonFunctionsGiveZero)
{
    run("function f() end");
    int first = handleOf("f");
    int second = handleOf("f");
    EXPECT_GT(first, 0);
    // The same function referenced twice gets two handles: a handle stands for a reference, not
    // for the function.
    EXPECT_EQ(second, first + 1);
    lua_pushinteger(L, 3);
    EXPECT_EQ(toluafix_ref_function(L, -1, 0), 0);
    lua_settop(L, 0);
}

TEST_F(LuaStackTest, ResultsConvertAndTheStackIsEmptied)
{
    struct Case {
        const char* body;
        int expected;
    };
    // Numbers are cut towards zero, so -7.9 gives -7 and not -8; booleans give 1 or 0; a string or
    // no result gives 0.
    const Case cases[] = {
        {"return 7.9", 7}, {"return -7.9", -7}, {"return true", 1}, {"return false", 0},
        {"return 'text'", 0}, {"return", 0}, {"return a + b", 0},
    };
    for (const Case& c : cases) {
        std::string code = std::string("function g(a, b) ") + c.body + " end";
        run(code.c_str());
        int handle = handleOf("g");
        const engine::ScriptArg args[] = {2, 3};
        int result = stack->callHandle(handle, args, 2);
        // The row that adds its arguments has 0 in the table, but its real expectation is 2 + 3 =
        // 5, chosen here by comparing the body's text.
        EXPECT_EQ(result, c.body == std::string("return a + b") ? 5 : c.expected) << c.body;
        EXPECT_EQ(lua_gettop(L), 0) << c.body;
    }
}

TEST_F(LuaStackTest, ArgumentsArriveInOrder)
{
    run("function h(...) local t = {} for i, v in ipairs({...}) do t[i] = tostring(v) end got = table.concat(t, ',') end");
    int handle = handleOf("h");
    // The last string is given its length because a C string would end at the embedded zero byte.
    // None of the arguments is nil, which would stop the `ipairs` loop in `h` early.
    const engine::ScriptArg args[] = {"a", 1.5f, true, engine::ScriptArg::string("b\0c", 3)};
    stack->callHandle(handle, args, 4);
    // The doubled backslash leaves an escape for Lua to read, so the comparison covers the zero
    // byte as well.
    run("assert(got == 'a,1.5,true,b\\0c', got)");
}

TEST_F(LuaStackTest, ErrorsAreLoggedOrHandedToTheTraceback)
{
    run("function bad() error('broken') end");
    int handle = handleOf("bad");
    EXPECT_EQ(stack->callHandle(handle, nullptr, 0), 0);
    ASSERT_FALSE(lines.empty());
    // `rfind` with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(lines.back().rfind("[LUA ERROR] ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("broken"), std::string::npos);

    lines.clear();
    run("traced = nil; function __G__TRACKBACK__(msg) traced = msg end");
    EXPECT_EQ(stack->callHandle(handle, nullptr, 0), 0);
    // The traceback function took the message, so nothing may reach the log as well.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(lua_gettop(L), 0);
    run("assert(string.find(traced, 'broken'))");
}

TEST_F(LuaStackTest, AMissingHandleIsLoggedAndCallsNothing)
{
    const engine::ScriptArg one[] = {1};
    EXPECT_EQ(stack->callHandle(987654, one, 1), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[LUA ERROR] function refid '987654' does not reference a Lua function");
    // The argument given for the missing function must not stay on the stack either.
    EXPECT_EQ(lua_gettop(L), 0);

    run("function once() end");
    int handle = handleOf("once");
    stack->removeScriptHandler(handle);
    // Only the reference is gone, as the function still exists as the global `once`; its old
    // handle now behaves like one that was never made.
    EXPECT_EQ(stack->callHandle(handle, nullptr, 0), 0);
}

TEST_F(LuaStackTest, ATrackedObjectIsClearedWhenItDies)
{
    auto* node = new engine::Node();
    stack->pushObject(node, "Node");
    lua_setglobal(L, "tracked");
    stack->pushObject(node, "Node");
    lua_getglobal(L, "tracked");
    // Pushing one object twice must give the same Lua value; the raw comparison keeps metamethods
    // from deciding the answer.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
    EXPECT_EQ(node->luaId(), static_cast<int>(node->objectId()));
    // Drops the reference from `new`. The object must die here although Lua still holds a value
    // for it, so tracking does not keep it alive.
    node->release();
    // The value in `tracked` outlives the node, and using it must raise a Lua error instead of
    // reaching freed memory. The last argument of `string.find` turns patterns off, so the text is
    // matched literally.
    run("local ok, err = pcall(tracked.getTag, tracked)\n"
        "assert(not ok and string.find(err, \"invalid 'self' in function 'getTag'\", 1, true), err)");
}

TEST_F(LuaStackTest, ExecuteGlobalFunctionNeedsAFunction)
{
    run("counter = 0; function inc() counter = counter + 1; return counter end");
    EXPECT_EQ(stack->executeGlobalFunction("inc"), 1);
    // `counter` holds the number 1 by now; a global that is no function is logged and gives 0.
    EXPECT_EQ(stack->executeGlobalFunction("counter"), 0);
    EXPECT_EQ(lines.back(), "[LUA ERROR] name 'counter' does not represent a Lua function");
}

TEST_F(LuaStackTest, ACallbackCallsWithItsArgumentsAndKeepsTheCallersStack)
{
    // Counts with `select('#')`, which includes nil arguments, where `ipairs` would stop at the
    // nil in fifth place.
    run("function h(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end "
        "got = table.concat(t, ',') return 4 end");
    engine::ScriptCallback callback(handleOf("h"));
    engine::LuaValue list = engine::LuaValue::arrayValue({engine::LuaValue::intValue(9)});
    // A callback may be called while its caller has values on the Lua stack, so this one must
    // still be there afterwards, alone.
    lua_pushstring(L, "the caller's");
    EXPECT_EQ(callback.call({1, 2.5, true, "x", engine::ScriptArg(), engine::ScriptArg::string("a\0b", 3),
                             engine::ScriptArg::value(list)}),
              4);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "the caller's");
    lua_settop(L, 0);
    // `%z` matches the zero byte in a Lua 5.1 pattern. The end is left open because the text of a
    // table goes on with an address that differs from run to run.
    run("assert(string.find(got, '^1,2.5,true,x,nil,a%zb,table: '), got)");
}

TEST_F(LuaStackTest, ACallbackOwnsItsHandleAndMovesIt)
{
    run("function f() return 1 end");
    int handle = handleOf("f");
    {
        engine::ScriptCallback first(handle);
        engine::ScriptCallback second(std::move(first));
        // Moving hands the handle over and leaves the source empty: it tests false, and calling it
        // gives 0 without reaching Lua's function.
        EXPECT_FALSE(first);
        EXPECT_EQ(first.call(), 0);
        EXPECT_EQ(second.handle(), handle);
        EXPECT_EQ(second.call(), 1);
        engine::ScriptCallback third;
        third = std::move(second);
        EXPECT_EQ(third.call(), 1);
        // The handle has passed through three owners and must still be valid. A successful push
        // leaves the function on the stack, hence the clearing that follows.
        EXPECT_TRUE(stack->pushFunctionByHandler(handle));
        lua_settop(L, 0);
    }
    // the last owner released the reference
    EXPECT_FALSE(stack->pushFunctionByHandler(handle));

    int replaced = handleOf("f");
    engine::ScriptCallback holder(replaced);
    // The holder takes the new handle and releases the one it had, so the old number no longer
    // resolves while the call still works.
    holder.reset(handleOf("f"));
    EXPECT_FALSE(stack->pushFunctionByHandler(replaced));
    EXPECT_EQ(holder.call(), 1);
}

TEST_F(LuaStackTest, PrintGoesToTheEngineLog)
{
    run("print('a', 1, nil, true)");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "a\t1\tnil\ttrue");
}

// Every way native code calls into Lua reports its error to the error listener.
TEST_F(LuaStackTest, EveryCallIntoLuaReportsItsErrorToTheListener)
{
    std::vector<std::string> reported;
    engine::LuaStack::setErrorListener([&reported](const char* text) { reported.push_back(text); });
    run("function bad() error('from a handle') end");
    int handle = handleOf("bad");
    struct Case {
        const char* name;
        const char* expected;
        std::function<void()> call;
    };
    // The reader in the second row fails the test if it runs, since a call that ends in an error
    // has no results to read. The syntax row never gets as far as running, yet its error must be
    // reported too.
    const Case cases[] = {
        {"callback", "from a handle", [&] { stack->callHandle(handle, nullptr, 0); }},
        {"callback with results", "from a handle",
         [&] { stack->callHandle(handle, nullptr, 0, 2, [](lua_State*, int) { ADD_FAILURE() << "no results"; }); }},
        {"string", "from a chunk", [&] { stack->executeString("error('from a chunk')"); }},
        {"syntax", "'=' expected near 'is'", [&] { stack->executeString("this is not lua"); }},
        {"global", "from a handle", [&] { stack->executeGlobalFunction("bad"); }},
        {"require", "module 'no.such.module' not found", [&] { stack->executeScriptFile("no.such.module"); }},
    };
    for (const Case& c : cases) {
        reported.clear();
        c.call();
        // Exactly one report per call: an error must be neither lost nor passed on twice.
        ASSERT_EQ(reported.size(), 1u) << c.name;
        EXPECT_NE(reported[0].find(c.expected), std::string::npos) << c.name << ": " << reported[0];
        EXPECT_EQ(lua_gettop(L), 0) << c.name;
    }
    engine::LuaStack::setErrorListener(nullptr);
}

TEST_F(LuaStackTest, AReaderSeesEveryResultOfACallback)
{
    run("function two(a) return a, a * 2 end");
    int handle = handleOf("two");
    const engine::ScriptArg args[] = {21};
    double first = 0, second = 0;
    lua_pushstring(L, "the caller's");
    // The reader gets the index of the first result, and the others follow it. It cannot assume
    // index 1, because the caller's string lies beneath. For 21 it sees 21 and 42, and the call
    // itself returns the first.
    EXPECT_EQ(stack->callHandle(handle, args, 1, 2, [&](lua_State* state, int index) {
        first = lua_tonumber(state, index);
        second = lua_tonumber(state, index + 1);
    }), 21);
    EXPECT_EQ(first, 21);
    EXPECT_EQ(second, 42);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "the caller's");
    lua_settop(L, 0);
}

// A reader that leaves a value behind unbalances the stack; the guard sees it before the stack is
// put back. A debug build stops there; a release build logs it and goes on.
TEST_F(LuaStackTest, TheStackGuardCatchesAnUnbalancedCallback)
{
    run("function two() return 1, 2 end");
    int handle = handleOf("two");
    // Two results plus this nil make the 3 values where 2 belong that the log line reports.
    auto leaky = [](lua_State* state, int) { lua_pushnil(state); };
#ifdef NDEBUG
    stack->callHandle(handle, nullptr, 0, 2, leaky);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "script: a call into Lua left the stack unbalanced (3 values where 2 belong)");
    EXPECT_EQ(lua_gettop(L), 0);
#else
    // The death test runs the call in a child process, so the Lua state here stays as it was and
    // can serve the balanced call that follows.
    EXPECT_DEATH(stack->callHandle(handle, nullptr, 0, 2, leaky), "left the stack unbalanced");
    stack->callHandle(handle, nullptr, 0, 2, [](lua_State*, int) {}); // a balanced reader passes
#endif
}

} // namespace
