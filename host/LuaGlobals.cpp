// Lua host globals. Arguments are read relative to the top of the stack, so the last arguments of
// a call are the ones used. A missing path, name or source, or one that is neither a string nor a
// number, raises a Lua error naming the function; it is raised before anything is allocated. The
// byte count of zipString never raises: a value that is not a number counts as 0.
#include "host/LuaGlobals.h"

#include <cstring>
#include <memory>

#include "engine/base/Log.h"
#include "engine/script/LuaSupport.h"
#include "io/file_readers.h"
#include "io/zlib_helpers.h"

namespace {

// The string at `index` (numbers are converted in place), or a Lua error.
const char* checkText(lua_State* L, int index, const char* function, const char* what, size_t* len)
{
    if (lua_gettop(L) < -index)
        luaL_error(L, "%s: missing %s", function, what);
    int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        luaL_error(L, "%s: %s must be a string, got %s", function, what, lua_typename(L, type));
    return lua_tolstring(L, index, len);
}

} // namespace

int luaReadFile(lua_State* L)
{
    return toluafix_guarded(L, "readFile", [L] {
        const char* path = checkText(L, -1, "readFile", "path", nullptr);
        unsigned long size = 0;
        // Owned while the string is pushed: a failed push unwinds through this frame.
        std::unique_ptr<unsigned char[]> data(readFile2(path, size));
        lua_pushlstring(L, data ? reinterpret_cast<const char*>(data.get()) : "", data ? size : 0); /* ..., bytes */
        return 1;
    });
}

int luaReadDataFromZip(lua_State* L)
{
    return toluafix_guarded(L, "readDataFromZip", [L] {
        const char* zipPath = checkText(L, -2, "readDataFromZip", "archive path", nullptr);
        const char* name = checkText(L, -1, "readDataFromZip", "member name", nullptr);
        unsigned long size = 0;
        std::unique_ptr<unsigned char[]> data(readDataFromZip(zipPath, name, &size));
        lua_pushlstring(L, data ? reinterpret_cast<const char*>(data.get()) : "", data ? size : 0); /* ..., bytes */
        engine::log(1, "read zip:%s, file:%s, readed:%d", zipPath, name, static_cast<int>(size));
        return 1;
    });
}

int luaZipStringFromMemory(lua_State* L)
{
    size_t sourceLen = 0;
    const char* source = checkText(L, -2, "zipString", "source", &sourceLen);
    // Lua's own conversion: a number or numeric string counts, any other value (nil, a boolean, a
    // table, other text) is 0. Clamped to the source.
    double wanted = lua_tonumber(L, -1);
    uLong count = 0;
    if (wanted > 0)
        count = wanted >= static_cast<double>(sourceLen) ? sourceLen : static_cast<uLong>(wanted);

    const Bytef* input = reinterpret_cast<const Bytef*>(source);
    Bytef probe = 0;
    uLongf size = 1;
    ezcompress(&probe, &size, input, count); // a one-byte room: learns the exact size
    // The work area is a userdata, so nothing leaks if pushing the result raises a memory error.
    Bytef* out = static_cast<Bytef*>(lua_newuserdata(L, size)); /* ..., area */
    std::memset(out, 0, size);
    ezcompress(out, &size, input, count);
    lua_pushlstring(L, reinterpret_cast<const char*>(out), size); /* ..., area, stream */
    lua_remove(L, -2);                                           /* ..., stream */
    return 1;
}

void registerLuaGlobals(lua_State* L)
{
    lua_pushcfunction(L, luaReadFile);
    lua_setglobal(L, "readFile");
    lua_pushcfunction(L, luaReadDataFromZip);
    lua_setglobal(L, "readDataFromZip");
    lua_pushcfunction(L, luaZipStringFromMemory);
    lua_setglobal(L, "zipString");
}
