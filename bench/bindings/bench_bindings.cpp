// Bound calls (tolua++ output with our hook) against hand-written lua_CFunctions doing the same work,
// and the engine's own binding of a hot setter on a real sprite (sprite:setPosition(x, y)).
#include "bench/bindings/BenchTarget.h"
#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/script/ClassIndex.h"
#include "engine/script/LuaEngine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

int tolua_Bench_open(lua_State* L);

long benchCounter = 0;
void benchTick()
{
    ++benchCounter;
}

namespace {

int handTick(lua_State* L)
{
    if (lua_gettop(L) != 0)
        return luaL_error(L, "tick: no arguments");
    benchTick();
    return 0;
}

// The usual hand-written checks: the exact metatable of each object, the count of arguments.
template <typename T>
T* checkObject(lua_State* L, int index, const char* type)
{
    void** box = static_cast<void**>(luaL_checkudata(L, index, type));
    if (!*box)
        luaL_error(L, "null %s", type);
    return static_cast<T*>(*box);
}

// self, point
int handSetPoint(lua_State* L)
{
    if (lua_gettop(L) != 2)
        return luaL_error(L, "setPoint: two arguments");
    auto* self = checkObject<BenchTarget>(L, 1, "BenchTarget");
    auto* p = checkObject<engine::Point>(L, 2, "Point");
    self->setPoint(*p);
    return 0;
}

// self, a, b, c
int handSetThree(lua_State* L)
{
    if (lua_gettop(L) != 4)
        return luaL_error(L, "setThree: four arguments");
    auto* self = checkObject<BenchTarget>(L, 1, "BenchTarget");
    self->setThree(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)),
                   static_cast<float>(luaL_checknumber(L, 4)));
    return 0;
}

// sprite, x, y: what a hand-written binding of Node::setPosition checks (the exact metatable of a
// sprite, a non-null object, two numbers, nothing more).
int handSetPosition(lua_State* L)
{
    if (lua_gettop(L) != 3)
        return luaL_error(L, "setPosition: three arguments");
    auto* self = checkObject<engine::Sprite>(L, 1, "Sprite");
    self->setPosition(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}

lua_State* state()
{
    static lua_State* L = [] {
        lua_State* s = engine::LuaEngine::defaultEngine()->getLuaStack()->getLuaState();
        engine::setLogLevel(100);
        tolua_Bench_open(s);
        engine::installClassIndex(s); // as the launch does once every module is open
        lua_register(s, "handTick", handTick);
        lua_register(s, "handSetPosition", handSetPosition);
        lua_register(s, "handSetPoint", handSetPoint);
        lua_register(s, "handSetThree", handSetThree);
        // The same hand-written functions as methods of the bound class, so that both reach their
        // C function through the same method look-up.
        lua_getglobal(s, "BenchTarget");                  /* class */
        lua_pushstring(s, "handSetPoint");
        lua_pushcfunction(s, handSetPoint);
        lua_rawset(s, -3);
        lua_pushstring(s, "handSetThree");
        lua_pushcfunction(s, handSetThree);
        lua_rawset(s, -3);
        lua_pop(s, 1);
        lua_getglobal(s, "Sprite");
        lua_pushstring(s, "handSetPosition");
        lua_pushcfunction(s, handSetPosition);
        lua_rawset(s, -3);
        lua_pop(s, 1);
        if (luaL_dostring(s, "target = BenchTarget:new(); point = Point(1, 2)\n"
                             "sprite = Sprite:create(); sprite:retain()\n"
                             "peered = Sprite:create(); peered:retain(); tolua.setpeer(peered, {tag = 1})") != 0)
            std::fprintf(stderr, "bench set-up: %s\n", lua_tostring(s, -1));
        return s;
    }();
    return L;
}

void runLoop(benchmark::State& st, const char* body)
{
    lua_State* L = state();
    std::string code = std::string("local target, point, sprite, peered = target, point, sprite, peered\n"
                                   "local setPoint, setPosition = target.setPoint, sprite.setPosition\n"
                                   "local handSetPosition = handSetPosition\n"
                                   "return function(n) for i = 1, n do ") + body +
                       " end end";
    luaL_loadstring(L, code.c_str());
    lua_call(L, 0, 1);
    int loop = luaL_ref(L, LUA_REGISTRYINDEX);
    const int calls = 10000;
    for (auto _ : st) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        lua_pushinteger(L, calls);
        lua_call(L, 1, 0);
    }
    st.SetItemsProcessed(st.iterations() * calls);
    luaL_unref(L, LUA_REGISTRYINDEX, loop);
}

void BM_BoundNoArguments(benchmark::State& st) { runLoop(st, "benchTick()"); }
void BM_HandNoArguments(benchmark::State& st) { runLoop(st, "handTick()"); }
void BM_BoundMethodPoint(benchmark::State& st) { runLoop(st, "target:setPoint(point)"); }
void BM_HandMethodPoint(benchmark::State& st) { runLoop(st, "handSetPoint(target, point)"); }
void BM_BoundMethodPointLookedUpOnce(benchmark::State& st) { runLoop(st, "setPoint(target, point)"); }
void BM_HandMethodPointAsMethod(benchmark::State& st) { runLoop(st, "target:handSetPoint(point)"); }
void BM_HandMethodThreeNumbersAsMethod(benchmark::State& st) { runLoop(st, "target:handSetThree(i, 2, 3)"); }
void BM_BoundMethodThreeNumbers(benchmark::State& st) { runLoop(st, "target:setThree(i, 2, 3)"); }
void BM_HandMethodThreeNumbers(benchmark::State& st) { runLoop(st, "handSetThree(target, i, 2, 3)"); }

// The engine's binding of Node::setPosition(float, float) on a real Sprite (two overloads: the numbers
// one is tried first), through the method look-up, with the look-up taken out, against the
// hand-written function called the same two ways, and on a sprite that has a peer table.
void BM_SpriteSetPosition(benchmark::State& st) { runLoop(st, "sprite:setPosition(i, 2)"); }
void BM_SpriteSetPositionLookedUpOnce(benchmark::State& st) { runLoop(st, "setPosition(sprite, i, 2)"); }
void BM_HandSetPositionLookedUpOnce(benchmark::State& st) { runLoop(st, "handSetPosition(sprite, i, 2)"); }
void BM_HandSetPositionAsMethod(benchmark::State& st) { runLoop(st, "sprite:handSetPosition(i, 2)"); }
void BM_SpriteWithPeerSetPosition(benchmark::State& st) { runLoop(st, "peered:setPosition(i, 2)"); }
void BM_SpriteSetVisible(benchmark::State& st) { runLoop(st, "sprite:setVisible(i % 2 == 0)"); }
void BM_SpriteSetRotation(benchmark::State& st) { runLoop(st, "sprite:setRotation(i)"); }

BENCHMARK(BM_SpriteSetPosition);
BENCHMARK(BM_SpriteSetPositionLookedUpOnce);
BENCHMARK(BM_HandSetPositionLookedUpOnce);
BENCHMARK(BM_HandSetPositionAsMethod);
BENCHMARK(BM_SpriteWithPeerSetPosition);
BENCHMARK(BM_SpriteSetVisible);
BENCHMARK(BM_SpriteSetRotation);
BENCHMARK(BM_BoundNoArguments);
BENCHMARK(BM_HandNoArguments);
BENCHMARK(BM_BoundMethodPoint);
BENCHMARK(BM_HandMethodPoint);
BENCHMARK(BM_BoundMethodPointLookedUpOnce);
BENCHMARK(BM_HandMethodPointAsMethod);
BENCHMARK(BM_BoundMethodThreeNumbers);
BENCHMARK(BM_HandMethodThreeNumbersAsMethod);
BENCHMARK(BM_HandMethodThreeNumbers);

} // namespace

BENCHMARK_MAIN();
