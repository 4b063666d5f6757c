# Sources of engine/input: touches, the touch dispatcher and the GL view's touch entry.
list(APPEND ENGINE_SOURCES
  input/Touch.cpp
  input/TouchDispatcher.cpp
  input/GLViewTouches.cpp
)
