# Sources of engine/platform: the director, the GL view, JNI support and the desktop platform.
list(APPEND ENGINE_SOURCES
  platform/Application.cpp
  platform/Director.cpp
  platform/GLView.cpp
  platform/JniHelper.cpp
  platform/desktop/Platform_desktop.cpp
)
list(APPEND ENGINE_SOURCES platform/desktop/EglContext.cpp)
