// The context-restore sequence of the renderer: every GL name the engine held died with the old
// context, so nothing is deleted, only made again.
#include "engine/platform/GLResources.h"

#include "engine/text/FontAtlas.h"
#include "engine/text/LabelCache.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/render/DrawPrimitives.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/TextureCache.h"

namespace engine {

void reloadGLResources()
{
    gl::invalidateStateCache();
    ShaderCache::getInstance()->reloadDefaultShaders();
    drawPrimitivesInit();
    QuadBatcher::getInstance().forgetGLObjects();
    TextureCache::getInstance()->reloadAllTextures();
    RenderTexture::reloadAllFramebuffers();
    GlyphAtlas::getInstance().reloadPages();
    LabelCache::getInstance().forgetGLObjects();
}

void keepGLContentsForRestore()
{
    RenderTexture::readBackAllForRestore();
}

} // namespace engine
