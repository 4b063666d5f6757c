# Sources of engine/base.
list(APPEND ENGINE_SOURCES
  base/Object.cpp
  base/AutoreleasePool.cpp
  base/Geometry.cpp
  base/Log.cpp
  base/FileUtils.cpp
)
