// The default Lua engine and the script-engine manager.
#include "engine/script/LuaEngine.h"

namespace engine {

namespace {
LuaEngine* defaultLuaEngine = nullptr;
} // namespace

ScriptEngineManager& ScriptEngineManager::getInstance()
{
    static ScriptEngineManager* instance = new ScriptEngineManager(); // lives for the process
    return *instance;
}

LuaEngine* LuaEngine::defaultEngine()
{
    if (!defaultLuaEngine)
        defaultLuaEngine = new LuaEngine(); // lives for the process
    return defaultLuaEngine;
}

LuaEngine* LuaEngine::existingEngine()
{
    return defaultLuaEngine;
}

LuaStack* currentLuaStack()
{
    if (auto* lua = dynamic_cast<LuaEngine*>(ScriptEngineManager::getInstance().getScriptEngine()))
        return lua->getLuaStack();
    return LuaEngine::defaultEngine()->getLuaStack();
}

} // namespace engine
