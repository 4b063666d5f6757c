// Bound calls (tolua++ output with our hook) against hand-written lua_CFunctions doing the same work.
#include "bench/bindings/BenchTarget.h"
#include "engine/script/LuaEngine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <benchmark/benchmark.h>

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

lua_State* state()
{
    static lua_State* L = [] {
        lua_State* s = engine::LuaEngine::defaultEngine()->getLuaStack()->getLuaState();
        tolua_Bench_open(s);
        lua_register(s, "handTick", handTick);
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
        luaL_dostring(s, "target = BenchTarget:new(); point = Point(1, 2)");
        return s;
    }();
    return L;
}

void runLoop(benchmark::State& st, const char* body)
{
    lua_State* L = state();
    std::string code = std::string("local target, point = target, point\nlocal setPoint = target.setPoint\nreturn function(n) for i = 1, n do ") + body +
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
