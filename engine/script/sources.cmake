# Sources of engine/script.
list(APPEND ENGINE_SOURCES
  script/LuaSupport.cpp
  script/LuaValue.cpp
  script/LuaStack.cpp
  script/LuaEngine.cpp
  script/ToluaGuard.cpp
)
