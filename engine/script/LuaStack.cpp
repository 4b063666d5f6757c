// The Lua state, the engine's loader and print, and the calls from native code into Lua.
#include "engine/script/LuaStack.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Object.h"
#include "engine/base/System.h"
#include "engine/script/ClassIndex.h"
#include "engine/script/FastCalls.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaSupport.h"
#include "engine/script/LuaProfiler.h"
#include "engine/script/ToluaGuard.h"
#include "util/Trace.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include <cassert>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

int tolua_Engine_open(lua_State* L); // generated from engine.pkg

namespace engine {

namespace {

// print: the arguments through tostring, joined by tabs, as one engine log line at level 1.
int luaPrint(lua_State* L)
{
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");                 /* args..., tostring */
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            lua_pushliteral(L, "\t");
        lua_pushvalue(L, n + 1);                  /* ..., tostring */
        lua_pushvalue(L, i);                      /* ..., tostring, arg */
        lua_call(L, 1, 1);                        /* ..., text */
        if (!lua_isstring(L, -1))
            return luaL_error(L, "'tostring' must return a string to 'print'");
    }
    lua_concat(L, n > 0 ? 2 * n - 1 : 0);         /* args..., tostring, line */
    engine::log(1, "%s", lua_tostring(L, -1));
    return 0;
}

// The package loader that reads modules through the file utilities: "a.b" and "a/b.lua" both
// name the file a/b.lua under the search paths or the resource root.
int engineLoader(lua_State* L)
{
    size_t length = 0;
    const char* requested = luaL_checklstring(L, 1, &length);
    if (length > 4 && std::strcmp(requested + length - 4, ".lua") == 0)
        length -= 4;
    char relative[1024];
    if (length + 5 > sizeof relative) {
        lua_pushstring(L, "\n\tmodule name too long for the engine loader");
        return 1;
    }
    for (size_t i = 0; i < length; ++i)
        relative[i] = requested[i] == '.' ? '/' : requested[i];
    std::memcpy(relative + length, ".lua", 5);

    unsigned long size = 0;
    unsigned char* data = nullptr;
    char fullPath[4096];
    {
        std::string full = FileUtils::getInstance().fullPathForFilename(relative);
        std::snprintf(fullPath, sizeof fullPath, "@%s", full.c_str());
        data = FileUtils::getInstance().getFileData(full.c_str(), "rb", &size);
    }
    if (!data) {
        lua_pushfstring(L, "\n\tno file '%s' (engine loader)", fullPath + 1);
        return 1;
    }
    int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(data), size, fullPath);
    delete[] data;
    if (status != 0)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), fullPath + 1,
                          lua_tostring(L, -1));
    return 1;
}

// A function's number result as the int that callers get: truncated, NaN as 0, and a number past
// the int range as its limit (the plain cast is undefined there, and a script may return anything).
int truncatedResult(lua_Number n)
{
    if (n != n)
        return 0;
    if (n >= static_cast<lua_Number>(INT_MAX))
        return INT_MAX;
    if (n <= static_cast<lua_Number>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(n);
}

void onTrackedObjectDestroyed(Object* object)
{
    if (LuaEngine* engine = LuaEngine::existingEngine())
        engine->getLuaStack()->removeScriptObjectByObject(object);
}

int callScriptHandle(int handle, const ScriptArg* args, size_t count)
{
    return currentLuaStack()->callHandle(handle, args, count);
}

void releaseScriptHandle(int handle)
{
    if (LuaEngine* engine = LuaEngine::existingEngine())
        engine->getLuaStack()->removeScriptHandler(handle);
}

// The stack-balance guard: a call into Lua must leave `expectedTop` values, checked before the
// caller puts the stack back (afterwards every imbalance is hidden). Logs in every build; a debug
// build stops here.
void checkStackBalance(lua_State* L, int expectedTop)
{
    int top = lua_gettop(L);
    if (top == expectedTop)
        return;
    log(1, "script: a call into Lua left the stack unbalanced (%d values where %d belong)", top, expectedTop);
    assert(!"a call into Lua left the stack unbalanced");
}

// Modules that scripts may require by the engine's names.
const char kModuleSetup[] = R"(
package.preload['msgpack'] = function() return require('MessagePack') end
)";

// Appends the platform's module folders to package[field] ("path" or "cpath").
void appendModulePath(lua_State* L, const char* field, const std::string& templates)
{
    if (templates.empty())
        return;
    lua_getglobal(L, "package");                          /* package */
    lua_getfield(L, -1, field);                           /* package, path */
    lua_pushfstring(L, "%s;%s", lua_tostring(L, -1), templates.c_str()); /* package, path, longer */
    lua_setfield(L, -3, field);                           /* package, path */
    lua_pop(L, 2);                                        /* */
}

std::function<void(const char*)>& errorListener()
{
    static std::function<void(const char*)> listener;
    return listener;
}

LuaStack::ErrorHook& errorHook()
{
    static LuaStack::ErrorHook hook = nullptr;
    return hook;
}

// The error handler while a listener or a hook is set: the listener gets the message with a traceback, then
// the game's own __G__TRACKBACK__ (when there is one) sees the error as it would without a listener.
// Leaves the message as the error value.
int reportingTraceback(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    if (errorHook())
        errorHook()(L, message);
    // debug.traceback, which every Lua 5.1 has (luaL_traceback is LuaJIT's and Lua 5.2's).
    lua_getglobal(L, "debug");                            /* msg, debug */
    lua_getfield(L, -1, "traceback");                     /* msg, debug, traceback */
    lua_remove(L, -2);                                    /* msg, traceback */
    lua_pushstring(L, message ? message : "(an error object that is not a string)"); /* msg, traceback, m */
    lua_pushinteger(L, 2);                                /* msg, traceback, m, level */
    if (!lua_isfunction(L, -3) || lua_pcall(L, 2, 1, 0) != 0 || !lua_isstring(L, -1)) {
        lua_settop(L, 1);                                 /* msg */
        lua_pushstring(L, message ? message : "(an error object that is not a string)"); /* msg, text */
    }                                                     /* msg, text */
    if (errorListener())
        errorListener()(lua_tostring(L, -1));
    lua_pop(L, 1);                                        /* msg */
    lua_getglobal(L, "__G__TRACKBACK__");                 /* msg, traceback */
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);                              /* msg, traceback, msg */
        lua_pcall(L, 1, 0, 0);                            /* msg, [error] */
    }
    lua_settop(L, 1);                                     /* msg */
    return 1;
}

} // namespace

void LuaStack::setErrorListener(std::function<void(const char* messageWithTraceback)> listener)
{
    errorListener() = std::move(listener);
}

void LuaStack::setErrorHook(ErrorHook hook)
{
    errorHook() = hook;
}

namespace {

LuaStack::StateHook& stateHook()
{
    static LuaStack::StateHook hook = nullptr;
    return hook;
}

} // namespace

void LuaStack::setStateHook(StateHook hook)
{
    stateHook() = hook;
}

LuaStack::LuaStack() : L_(nullptr)
{
    open();
}

void LuaStack::reopen()
{
    close();
    open();
}

void LuaStack::open()
{
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    toluafix_open(L_);
    tolua_Engine_open(L_);
    guardToluaRuntime(L_);
    installFastCalls(L_);
    installClassIndex(L_);
    lua_register(L_, "print", luaPrint);
    addLuaLoader(engineLoader);
    const system::LuaModulePaths modulePaths = system::luaModulePaths();
    appendModulePath(L_, "path", modulePaths.lua);
    appendModulePath(L_, "cpath", modulePaths.c);
    if (luaL_dostring(L_, kModuleSetup) != 0) {
        log(1, "script: module set-up failed: %s", lua_tostring(L_, -1));
    }
    clean();
    ScriptHooks hooks;
    hooks.call = callScriptHandle;
    hooks.release = releaseScriptHandle;
    hooks.objectDestroyed = onTrackedObjectDestroyed;
    installScriptHooks(hooks);
    if (stateHook())
        stateHook()(L_);
}

LuaStack::~LuaStack()
{
    close();
}

void LuaStack::close()
{
    if (!L_)
        return;
    if (stateHook())
        stateHook()(nullptr);
    // Collectors still run on a whole state here, and an object they destroy still clears its userdata.
    lua_close(L_);
    L_ = nullptr;
    toluafix_forget_types(); // its metatables' addresses may be reused by the next state
    installScriptHooks(ScriptHooks()); // callbacks and tracked objects that outlive the state reach nothing
}

void LuaStack::addSearchPath(const char* path)
{
    lua_getglobal(L_, "package");                         /* package */
    lua_getfield(L_, -1, "path");                         /* package, path */
    lua_pushfstring(L_, "%s;%s/?.lua", lua_tostring(L_, -1), path);
    lua_setfield(L_, -3, "path");                         /* package, path */
    lua_pop(L_, 2);
}

void LuaStack::addLuaLoader(lua_CFunction loader)
{
    lua_getglobal(L_, "package");                         /* package */
    lua_getfield(L_, -1, "loaders");                      /* package, loaders */
    int count = static_cast<int>(lua_objlen(L_, -1));
    // Shift every loader after the preload searcher up by one, then insert at 2.
    for (int i = count; i >= 2; --i) {
        lua_rawgeti(L_, -1, i);                           /* package, loaders, loaders[i] */
        lua_rawseti(L_, -2, i + 1);                       /* package, loaders */
    }
    lua_pushcfunction(L_, loader);                        /* package, loaders, loader */
    lua_rawseti(L_, -2, 2);                               /* package, loaders */
    lua_pop(L_, 2);
}

void LuaStack::removeScriptHandler(int handler)
{
    if (L_)
        toluafix_remove_function_by_refid(L_, handler);
}

void LuaStack::removeScriptObjectByObject(Object* object)
{
    if (L_)
        toluafix_remove_ccobject_by_refid(L_, object->luaId());
}

int LuaStack::executeString(const char* code)
{
    if (luaL_loadstring(L_, code) != 0) {                 /* error */
        const char* message = lua_tostring(L_, -1);
        if (errorListener())
            errorListener()(message ? message : "");
        log(1, "[LUA ERROR] %s", message ? message : "");
        lua_pop(L_, 1);
        return 0;
    }
    return executeFunction(0);
}

int LuaStack::executeScriptFile(const char* filename)
{
    lua_getglobal(L_, "require");                         /* require */
    lua_pushstring(L_, filename);                         /* require, name */
    int result = executeFunction(1);
    clean();
    return result;
}

int LuaStack::executeGlobalFunction(const char* name)
{
    lua_getglobal(L_, name);                              /* fn */
    if (!lua_isfunction(L_, -1)) {
        log(1, "[LUA ERROR] name '%s' does not represent a Lua function", name);
        lua_pop(L_, 1);
        return 0;
    }
    return executeFunction(0);
}

void LuaStack::clean()
{
    lua_settop(L_, 0);
}

void LuaStack::pushInt(int value)
{
    lua_pushinteger(L_, value);
}

void LuaStack::pushFloat(float value)
{
    lua_pushnumber(L_, value);
}

void LuaStack::pushBoolean(bool value)
{
    lua_pushboolean(L_, value);
}

void LuaStack::pushString(const char* value)
{
    lua_pushstring(L_, value);
}

void LuaStack::pushString(const char* value, int length)
{
    lua_pushlstring(L_, value, static_cast<size_t>(length));
}

void LuaStack::pushNil()
{
    lua_pushnil(L_);
}

void LuaStack::pushObject(Object* object, const char* typeName)
{
    toluafix_pushtracked(L_, object, object, typeName);
}

void LuaStack::pushLuaValue(const LuaValue& value)
{
    switch (value.type()) {
    case LuaValue::Type::Nil: lua_pushnil(L_); break;
    case LuaValue::Type::Int: lua_pushinteger(L_, value.intValue()); break;
    case LuaValue::Type::Float: lua_pushnumber(L_, value.floatValue()); break;
    case LuaValue::Type::Boolean: lua_pushboolean(L_, value.booleanValue()); break;
    case LuaValue::Type::String:
        lua_pushlstring(L_, value.stringValue().data(), value.stringValue().size());
        break;
    case LuaValue::Type::Object: pushObject(value.objectValue(), value.stringValue().c_str()); break;
    case LuaValue::Type::Dict: pushLuaValueDict(value.dictValue()); break;
    case LuaValue::Type::Array: pushLuaValueArray(value.arrayValue()); break;
    }
}

void LuaStack::pushLuaValueDict(const LuaValueDict& dict)
{
    lua_newtable(L_);                                     /* t */
    for (const auto& entry : dict) {
        lua_pushlstring(L_, entry.first.data(), entry.first.size()); /* t, key */
        pushLuaValue(entry.second);                       /* t, key, value */
        lua_rawset(L_, -3);                               /* t */
    }
}

void LuaStack::pushLuaValueArray(const LuaValueArray& array)
{
    lua_newtable(L_);                                     /* t */
    int index = 1;
    for (const LuaValue& value : array) {
        pushLuaValue(value);                              /* t, value */
        lua_rawseti(L_, -2, index++);                     /* t */
    }
}

bool LuaStack::pushFunctionByHandler(int handler)
{
    toluafix_get_function_by_refid(L_, handler);          /* fn or nil */
    if (!lua_isfunction(L_, -1)) {
        log(1, "[LUA ERROR] function refid '%d' does not reference a Lua function", handler);
        lua_pop(L_, 1);
        return false;
    }
    return true;
}

bool LuaStack::protectedCall(int numArgs, int numResults)
{
    int functionIndex = lua_gettop(L_) - numArgs;         /* ..., fn, args... */
    if (functionIndex < 1 || !lua_isfunction(L_, functionIndex)) {
        log(1, "[LUA ERROR] value at stack [%d] is not a function", functionIndex);
        lua_settop(L_, functionIndex > 0 ? functionIndex - 1 : 0);
        return false;
    }
    int handlerIndex = 0;
    lua_getglobal(L_, "__G__TRACKBACK__");                /* ..., fn, args..., traceback */
    const bool gameHandler = lua_isfunction(L_, -1);
    const bool reporting = errorListener() || errorHook();
    if (reporting) {
        lua_pop(L_, 1);
        lua_pushcfunction(L_, reportingTraceback);        /* ..., fn, args..., handler */
    }
    if (gameHandler || reporting) {
        lua_insert(L_, functionIndex);                    /* ..., handler, fn, args... */
        handlerIndex = functionIndex;
    } else {
        lua_pop(L_, 1);                                   /* ..., fn, args... */
    }

    int status = lua_pcall(L_, numArgs, numResults, handlerIndex); /* ..., [handler], results or error */
    if (status != 0) {
        if (!gameHandler)
            log(1, "[LUA ERROR] %s", lua_tostring(L_, -1));
        lua_settop(L_, functionIndex - 1);                /* ... */
        return false;
    }
    if (handlerIndex != 0)
        lua_remove(L_, handlerIndex);                     /* ..., results */
    return true;
}

namespace {

int resultAsInt(lua_State* L, int index)
{
    if (lua_isnumber(L, index))
        return truncatedResult(lua_tonumber(L, index));
    if (lua_isboolean(L, index))
        return lua_toboolean(L, index);
    return 0;
}

} // namespace

int LuaStack::executeFunction(int numArgs)
{
    if (!protectedCall(numArgs, 1))                       /* ..., result */
        return 0;
    int result = resultAsInt(L_, -1);
    lua_pop(L_, 1);
    return result;
}

int LuaStack::callHandle(int handle, const ScriptArg* args, size_t count, int numResults, const ResultReader& reader)
{
    int top = lua_gettop(L_);
    int result = 0;
    if (lua_checkstack(L_, static_cast<int>(count) + numResults + 3) && pushFunctionByHandler(handle)) { /* fn */
        QUARNEL_TRACE_SCOPE(util::trace::recording() ? luaprofiler::callbackName(L_, handle) : "lua callback");
        for (size_t i = 0; i < count; ++i)
            pushScriptArg(args[i]);                       /* fn, args... */
        if (protectedCall(static_cast<int>(count), numResults)) { /* results... */
            if (numResults > 0)
                result = resultAsInt(L_, top + 1);
            if (reader)
                reader(L_, top + 1);
            checkStackBalance(L_, top + numResults);
        } else {
            checkStackBalance(L_, top);
        }
    }
    lua_settop(L_, top);
    return result;
}

void LuaStack::pushScriptArg(const ScriptArg& arg)
{
    switch (arg.kind) {
    case ScriptArg::Kind::Nil: lua_pushnil(L_); break;
    case ScriptArg::Kind::Int: lua_pushinteger(L_, static_cast<lua_Integer>(arg.number)); break;
    case ScriptArg::Kind::Number: lua_pushnumber(L_, arg.number); break;
    case ScriptArg::Kind::Boolean: lua_pushboolean(L_, arg.number != 0); break;
    case ScriptArg::Kind::String: lua_pushlstring(L_, arg.text, arg.length); break;
    case ScriptArg::Kind::Object:
        pushObject(static_cast<Object*>(const_cast<void*>(arg.pointer)), arg.text);
        break;
    case ScriptArg::Kind::Value: pushLuaValue(*static_cast<const LuaValue*>(arg.pointer)); break;
    }
}

} // namespace engine
