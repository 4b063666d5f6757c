# Sources of engine/render.
list(APPEND ENGINE_SOURCES
  render/Matrix.cpp
  render/Screen.cpp
  render/TextureKey.cpp
  render/ImageCodec.cpp
  render/Image.cpp
  render/GLStateCache.cpp
  render/ShaderProgram.cpp
  render/ShaderCache.cpp
  render/Texture2D.cpp
  render/TextureCache.cpp
  render/QuadBatcher.cpp
  render/DrawPrimitives.cpp
)
