# Sources of engine/platform: the director, the GL view, JNI support, and the platform backend
# (the desktop one here; a device build takes android/ instead).
list(APPEND ENGINE_SOURCES
  platform/Application.cpp
  platform/Director.cpp
  platform/GLView.cpp
  platform/GLViewTouches.cpp
  platform/GLResources.cpp
  platform/JniHelper.cpp
)
if(ANDROID)
  list(APPEND ENGINE_SOURCES base/System_android.cpp)
else()
  list(APPEND ENGINE_SOURCES base/System_desktop.cpp platform/desktop/EglContext.cpp)
endif()
