// The Lua stack of the script engine: the Lua state with the standard libraries, the engine's
// bindings and loader, and the operations through which native code pushes values and calls Lua.
// Game thread only.
#pragma once

#include "engine/base/LuaValue.h"
#include "engine/base/ScriptCallback.h"

#include <functional>

extern "C" {
#include <lua.h>
}

namespace engine {

class Object;

class LuaStack {
public:
    LuaStack();
    ~LuaStack();
    LuaStack(const LuaStack&) = delete;
    LuaStack& operator=(const LuaStack&) = delete;

    lua_State* getLuaState() const { return L_; }

    // Closes the Lua state, for a process that wants what Lua holds freed before it ends (a test
    // process under the leak checker): every value is collected, so the collectors of values
    // registered for collection run, and objects that die later no longer reach Lua. After it only
    // the two remove operations below may be called (they do nothing).
    void close();

    // Closes the state and opens a fresh one set up as a new stack's (a game restarted in place).
    // Handles of the old state are never reused, so callbacks that outlive it reach nothing.
    void reopen();

    // Called for every error of a protected call into Lua (the calls below and every callback),
    // with the message and its traceback, before the game's __G__TRACKBACK__ runs. Process-wide;
    // an empty function removes it.
    static void setErrorListener(std::function<void(const char* messageWithTraceback)> listener);
    // Called first for every such error, on the failing coroutine while the frames that raised it
    // are still on its stack (a debugger stops there). It must leave the stack as it found it.
    // Process-wide; null removes it.
    using ErrorHook = void (*)(lua_State* L, const char* message);
    static void setErrorHook(ErrorHook hook);
    // Called with every Lua state a stack opens (at start and at reopen), once its libraries and
    // the engine's bindings are in and before any script runs, and with null just before a state
    // closes. Process-wide; null removes it.
    using StateHook = void (*)(lua_State* L);
    static void setStateHook(StateHook hook);

    // Adds a folder to package.path (for modules outside the file utilities' reach).
    void addSearchPath(const char* path);
    // Adds a loader to package.loaders, right after the preload searcher.
    void addLuaLoader(lua_CFunction loader);

    // Removes a callback handle (the registry entry of its function).
    void removeScriptHandler(int handler);
    // Forgets a tracked object and clears its userdata (called when the object dies).
    void removeScriptObjectByObject(Object* object);

    // Runs a chunk of Lua text; returns the chunk's first result as an integer (0 on error).
    int executeString(const char* code);
    // Runs `require "<filename>"`, so the package loaders resolve the name, then cleans the stack.
    int executeScriptFile(const char* filename);
    // Calls the global function `name` with no arguments.
    int executeGlobalFunction(const char* name);

    // Empties the Lua stack.
    void clean();

    void pushInt(int value);
    void pushFloat(float value);
    void pushBoolean(bool value);
    void pushString(const char* value);
    void pushString(const char* value, int length);
    void pushNil();
    // Pushes an engine object as the user type `typeName`, with identity tracking (nil for null).
    void pushObject(Object* object, const char* typeName);
    void pushLuaValue(const LuaValue& value);
    void pushLuaValueDict(const LuaValueDict& dict);
    void pushLuaValueArray(const LuaValueArray& array);

    // Pushes the function of a handle; false (and nothing pushed) when the handle names none.
    bool pushFunctionByHandler(int handler);

    // The one protected call into Lua, taken by every call below and by every callback: calls the
    // function under the `numArgs` arguments on top of the stack, wanting `numResults` results.
    // True when it returned: its results stand where the function and its arguments were. False
    // after an error, which has gone to the error listener, then to the game's
    // "__G__TRACKBACK__" when it is defined (else to the log as "[LUA ERROR] <message>"); the
    // function and its arguments are gone.
    bool protectedCall(int numArgs, int numResults);
    // protectedCall with one result, returned as an integer (numbers truncated, booleans 0 or 1,
    // anything else 0; 0 after an error) and popped.
    int executeFunction(int numArgs);

    // Reads the results of a callback while they are on the stack: `first` is the index of the
    // first of them. It must leave the stack as it found it.
    using ResultReader = std::function<void(lua_State* L, int first)>;

    // The call behind every ScriptCallback: pushes the arguments, calls the handle's function
    // through protectedCall wanting `numResults` results, hands them to `reader` (when given and
    // the call returned) and leaves the stack exactly as it found it (so a callback made from
    // inside a binding keeps that binding's arguments). Returns the first result as an integer,
    // as executeFunction does. Before the stack is put back, the stack-balance guard checks that
    // the call and the reader left exactly the results: otherwise it logs "script: a call into Lua
    // left the stack unbalanced ..." in every build, and stops a debug build there.
    int callHandle(int handle, const ScriptArg* args, size_t count, int numResults = 1,
                   const ResultReader& reader = ResultReader());
    void pushScriptArg(const ScriptArg& arg);

private:
    void open();

    lua_State* L_;
};

} // namespace engine
