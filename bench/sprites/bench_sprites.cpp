// Frame time of 10,000 sprites of one texture (sprite nodes in a batch node, transformed and
// batched every frame) against one draw call of the same quads from a prebuilt vertex buffer.
// Both draw into the same headless pbuffer and wait for the GPU (glFinish). Read the ratio.
#include "bench/support/PrebuiltQuads.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteBatchNode.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/desktop/EglContext.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <memory>
#include <vector>

using namespace engine;

namespace {

constexpr int kSprites = 10000;
constexpr int kSurface = 512;

struct Scene {
    std::unique_ptr<EglContext> context;
    Texture2D* texture = nullptr;
    SpriteBatchNode* batch = nullptr;
};

Scene& scene()
{
    static Scene* s = [] {
        auto* sc = new Scene();
        setLogLevel(100);
        sc->context = EglContext::createHeadless(kSurface, kSurface);
        GLView* view = GLView::sharedOpenGLView();
        view->setFrameSize(kSurface, kSurface);
        Director::getInstance()->setOpenGLView(view);
        Director::getInstance()->setProjection(kDirectorProjection2D);
        std::vector<unsigned char> rgba(16 * 16 * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<unsigned char>(i * 7 | 0x80);
        auto png = encodePng(rgba.data(), 16, 16, 4);
        auto* image = new Image();
        image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng);
        sc->texture = new Texture2D();
        sc->texture->initWithImage(image);
        image->release();
        sc->batch = SpriteBatchNode::createWithTexture(sc->texture, kSprites);
        sc->batch->retain();
        uint32_t seed = 1;
        for (int i = 0; i < kSprites; ++i) {
            seed = seed * 1664525u + 1013904223u;
            Sprite* sprite = Sprite::createWithTexture(sc->texture);
            sprite->setPosition(static_cast<float>(seed % kSurface), static_cast<float>((seed >> 10) % kSurface));
            sprite->setRotation(static_cast<float>(seed % 360));
            sc->batch->addChild(sprite);
        }
        AutoreleasePool::framePool().drain();
        return sc;
    }();
    return *s;
}

void BM_TenThousandSprites(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        MatrixStack::modelView().push();
        s.batch->visit();
        MatrixStack::modelView().pop();
        glFinish();
    }
    state.counters["draw_calls_per_frame"] =
        static_cast<double>(QuadBatcher::getInstance().drawCallsSinceReset()) / static_cast<double>(state.iterations());
    QuadBatcher::getInstance().resetDrawCalls();
}

void BM_PrebuiltVertexBufferOneCall(benchmark::State& state)
{
    Scene& s = scene();
    // The same quads, transformed once, in a static buffer with a static index buffer.
    std::vector<V3F_C4B_T2F_Quad> quads;
    MatrixStack::modelView().push();
    for (Node* child : s.batch->getChildren()) {
        auto* sprite = static_cast<Sprite*>(child);
        V3F_C4B_T2F_Quad q = sprite->getQuad();
        AffineTransform t = sprite->nodeToParentTransform();
        for (V3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
            Point p = t.apply(Point(v->vertices.x, v->vertices.y));
            v->vertices.x = p.x, v->vertices.y = p.y;
        }
        quads.push_back(q);
    }
    MatrixStack::modelView().pop();
    quarnel_bench::PrebuiltQuads floor(quads);
    ShaderProgram* program = ShaderCache::getInstance()->programForKey(kShader_PositionTextureColor);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        floor.draw(program, s.texture->getName(), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glFinish();
    }
}

} // namespace

BENCHMARK(BM_TenThousandSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrebuiltVertexBufferOneCall)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
