# Sources of engine/script.
list(APPEND ENGINE_SOURCES
  script/LuaSupport.cpp
  script/LuaStack.cpp
  script/LuaEngine.cpp
  script/ScriptModules.cpp
)
