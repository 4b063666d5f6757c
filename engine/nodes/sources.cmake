# Sources of engine/nodes.
list(APPEND ENGINE_SOURCES
  nodes/Node.cpp
  nodes/Scene.cpp
  nodes/Layer.cpp
)
