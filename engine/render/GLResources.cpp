// The context-restore sequence of the renderer.
#include "engine/render/GLResources.h"

namespace engine {

void reloadGLResources()
{
    // The renderer keeps no GL objects of its own yet (no textures, shaders or primitives): there
    // is nothing to reload.
}

} // namespace engine
