# Sources of engine/input.
list(APPEND ENGINE_SOURCES
  input/Touch.cpp
  input/TouchDispatcher.cpp
)
