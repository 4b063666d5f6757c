// qvdebug: stack levels as the Lua debug interface numbers them from inside the C function (0 is
// the function itself, 1 its caller, ...). Arguments are read from the top of the stack untested.
#include "host/qvdebug.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The argument as an integer level, clamped into int: a huge number (math.huge, 2^32) must not
// wrap around into a small or negative one.
lua_Number levelArgument(lua_State* L)
{
    lua_Number n = lua_tonumber(L, -1);
    if (n != n) // NaN
        return 0;
    return n;
}

int clampToInt(lua_Number n)
{
    if (n >= static_cast<lua_Number>(INT_MAX))
        return INT_MAX;
    if (n <= static_cast<lua_Number>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(n);
}

bool levelAvailable(lua_State* L, int level, const char* what, lua_Debug& ar)
{
    return lua_getstack(L, level, &ar) != 0 && lua_getinfo(L, what, &ar) != 0;
}

// GetStackSource(level): name, source, namewhat, what, short_src, currentline, linedefined; or
// nothing when the level does not exist.
int GetStackSource(lua_State* L)
{
    lua_Number wanted = levelArgument(L);
    if (wanted < 0 || wanted > static_cast<lua_Number>(INT_MAX))
        return 0; // no such level
    int level = static_cast<int>(wanted);
    lua_Debug ar;
    if (!levelAvailable(L, level, "Snl", ar))
        return 0;
    if (ar.name)
        lua_pushstring(L, ar.name);
    else
        lua_pushnil(L);
    lua_pushstring(L, ar.source);
    lua_pushstring(L, ar.namewhat);
    lua_pushstring(L, ar.what);
    lua_pushstring(L, ar.short_src);
    lua_pushinteger(L, ar.currentline);
    lua_pushinteger(L, ar.linedefined); /* ..., name, source, namewhat, what, short_src, line, defined */
    return 7;
}

// Levels exist from 0 up to the deepest one without gaps, so the deepest can be found by doubling
// and bisecting instead of probing every level of a huge limit.
int deepestLevel(lua_State* L)
{
    lua_Debug ar;
    int low = 0; // level 0 (this function) always exists
    int high = 1;
    while (lua_getstack(L, high, &ar)) {
        low = high;
        if (high > (1 << 29))
            return high;
        high *= 2;
    }
    while (high - low > 1) {
        int mid = low + (high - low) / 2;
        if (lua_getstack(L, mid, &ar))
            low = mid;
        else
            high = mid;
    }
    return low;
}

// StackDepth(limit): the number of active levels, capped at limit + 1; a negative limit is
// returned as it is.
int StackDepth(lua_State* L)
{
    lua_Number wanted = levelArgument(L);
    int limit = clampToInt(wanted);
    if (limit >= 0) {
        // Starting at the deepest existing level gives the same answer as walking down from limit.
        int deepest = deepestLevel(L);
        lua_Debug ar;
        for (int level = limit < deepest ? limit : deepest; level >= 0; --level) {
            if (levelAvailable(L, level, "l", ar)) {
                lua_pushinteger(L, level + 1);
                return 1;
            }
        }
    }
    lua_pushnumber(L, std::trunc(wanted)); // the limit itself, as an integer
    return 1;
}

// InDebugger(): true when one of the five callers above the calling function (up to the first
// missing level) comes from the same chunk as the calling function.
int InDebugger(lua_State* L)
{
    bool answer = false;
    lua_Debug caller;
    if (levelAvailable(L, 1, "S", caller)) {
        for (int level = 2; level <= 6; ++level) {
            lua_Debug ar;
            if (!levelAvailable(L, level, "S", ar))
                break;
            if (std::strcmp(ar.source, caller.source) == 0) {
                answer = true;
                break;
            }
        }
    }
    lua_pushboolean(L, answer);
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"GetStackSource", GetStackSource},
    {"InDebugger", InDebugger},
    {"StackDepth", StackDepth},
    {nullptr, nullptr},
};

} // namespace

extern "C" int luaopen_qvdebug(lua_State* L)
{
    luaL_register(L, "qvdebug", kFunctions); /* ..., qvdebug */
    return 0;
}
