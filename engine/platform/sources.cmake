# Sources of engine/platform: the interface's desktop implementation.
list(APPEND ENGINE_SOURCES
  platform/desktop/Platform_desktop.cpp
  platform/JniHelper.cpp
)
