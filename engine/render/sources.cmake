# Sources of engine/render.
list(APPEND ENGINE_SOURCES
  render/Matrix.cpp
  render/GLResources.cpp
  render/TextureKey.cpp
)
