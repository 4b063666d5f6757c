// The script engine interface, its manager, and the Lua engine that implements it. Game thread only.
#pragma once

#include "engine/script/LuaStack.h"

#include <memory>

namespace engine {

class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    virtual int executeString(const char* code) = 0;
    virtual int executeScriptFile(const char* filename) = 0;
    virtual int executeGlobalFunction(const char* name) = 0;
    virtual void removeScriptHandler(int handler) = 0;
};

class ScriptEngineManager {
public:
    static ScriptEngineManager& getInstance();
    // The manager does not own the engine.
    void setScriptEngine(ScriptEngine* engine) { engine_ = engine; }
    ScriptEngine* getScriptEngine() const { return engine_; }
    void removeScriptEngine() { engine_ = nullptr; }

private:
    ScriptEngine* engine_ = nullptr;
};

class LuaEngine : public ScriptEngine {
public:
    // The default Lua engine, created on first use: a Lua state with the standard libraries, the
    // engine's bindings, the engine's print and loader, and the preloadable modules. Lives for the
    // process.
    static LuaEngine* defaultEngine();
    // The default engine if it exists, else null (never creates one).
    static LuaEngine* existingEngine();

    LuaStack* getLuaStack() { return &stack_; }

    int executeString(const char* code) override { return stack_.executeString(code); }
    int executeScriptFile(const char* filename) override { return stack_.executeScriptFile(filename); }
    int executeGlobalFunction(const char* name) override { return stack_.executeGlobalFunction(name); }
    void removeScriptHandler(int handler) override { stack_.removeScriptHandler(handler); }

private:
    LuaEngine() = default;
    LuaStack stack_;
};

// The Lua stack of the current script engine (the default Lua engine when none is current or the
// current one is not a Lua engine). Never null once called.
LuaStack* currentLuaStack();

} // namespace engine
