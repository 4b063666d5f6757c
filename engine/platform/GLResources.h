// Reloading what the engine keeps in GL after the context was lost and re-created.
#pragma once

namespace engine {

// Invalidates the GL state cache, reloads the default shaders, re-initialises the drawing
// primitives, reloads every texture (TextureCache::reloadAllTextures) and makes the render
// targets' framebuffers again with the pixels they read back at the background.
void reloadGLResources();

// When the game goes to the background, the moment a device may lose its context: keeps on the
// CPU side what a context restore cannot get anywhere else (the render targets' pixels).
void keepGLContentsForRestore();

} // namespace engine
