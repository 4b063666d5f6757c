# Sources of engine/base.
list(APPEND ENGINE_SOURCES
  base/Object.cpp
  base/AutoreleasePool.cpp
  base/Containers.cpp
  base/Geometry.cpp
  base/Log.cpp
  base/FileUtils.cpp
  base/NotificationCenter.cpp
  base/UserDefault.cpp
  base/Base64.cpp
  base/PropertyList.cpp
  base/LuaValue.cpp
  base/ScriptCallback.cpp
)
