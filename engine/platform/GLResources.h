// Reloading what the engine keeps in GL after the context was lost and re-created.
#pragma once

namespace engine {

// Invalidates the GL state cache, reloads the default shaders, re-initialises the drawing
// primitives and reloads every texture of the texture cache.
void reloadGLResources();

} // namespace engine
