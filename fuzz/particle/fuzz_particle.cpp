// libFuzzer target: particle descriptions from outside bytes, loaded, stepped and drawn.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/effects/ParticleSystemQuad.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/desktop/EglContext.h"
#include "engine/render/TextureCache.h"

#include <cstddef>
#include <cstdint>

namespace {
engine::EglContext* context = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::setLogLevel(100); // refusals log a line each; keep the run quiet
    // A tiny surface: drawing is exercised, while huge particles cost little to fill.
    context = engine::EglContext::createHeadless(16, 16).release(); // kept for the run
    if (context) {
        engine::GLView* view = engine::GLView::sharedOpenGLView();
        view->setFrameSize(16, 16);
        engine::Director::getInstance()->setOpenGLView(view);
        engine::Director::getInstance()->setProjection(engine::kDirectorProjection2D);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    engine::AutoreleasePool pool;
    engine::Dictionary* dict =
        engine::PropertyList::newDictionaryWithData(reinterpret_cast<const char*>(data), size);
    if (!dict)
        return 0;
    auto* system = new engine::ParticleSystemQuad();
    if (system->initWithDictionary(dict, "", "fuzz")) {
        for (int i = 0; i < 5; ++i)
            system->update(0.1f);
        if (system->getParticleCount() > static_cast<unsigned>(system->getTotalParticles()))
            __builtin_trap();
        if (context)
            system->visit();
    }
    system->release();
    dict->release();
    // Each input decodes its own texture again instead of finding the last one in the cache.
    engine::TextureCache::getInstance()->removeAllTextures();
    return 0;
}
