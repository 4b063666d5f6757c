// Frame time of 10,000 live particles of one system (updated and drawn every frame) against one
// draw call of 10,000 quads from a prebuilt vertex buffer, on the same headless 512x512 surface
// (glFinish per frame). Read the ratio. The comparison with LÖVE's particle system is a windowed
// pair in bench/peer (row particles10k).
#include "bench/support/PrebuiltQuads.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/effects/ParticleSystemQuad.h"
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
#include <cstdlib>
#include <memory>
#include <vector>

using namespace engine;

namespace {

constexpr int kParticles = 10000;
constexpr int kSurface = 512;

// Held through a pointer that is never deleted, so the context and the objects made in it last
// until the process ends.
struct Setup {
    std::unique_ptr<EglContext> context;
    Texture2D* texture = nullptr;
    ParticleSystemQuad* system = nullptr;
};

// An emitter of 10,000 particles 8 points across over the whole surface, slow,
// long-lived, under a slight gravity.
Setup& setup()
{
    // Built on the first call, by whichever benchmark runs first; later calls get the same system
    // with its particles where the last frame left them.
    static Setup* s = [] {
        auto* st = new Setup();
        setLogLevel(100);
        // Must come before the texture and the particle system, whose GL objects need a current
        // context.
        st->context = EglContext::createHeadless(kSurface, kSurface);
        GLView* view = GLView::sharedOpenGLView();
        view->setFrameSize(kSurface, kSurface);
        Director::getInstance()->setOpenGLView(view);
        Director::getInstance()->setProjection(kDirectorProjection2D);
        std::vector<unsigned char> rgba(8 * 8 * 4, 255);
        auto png = encodePng(rgba.data(), 8, 8, 4);
        auto* image = new Image();
        image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng);
        st->texture = new Texture2D();
        st->texture->initWithImage(image);
        image->release();

        ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(kParticles);
        // Keeps the system alive past the pool drain at the end of this set-up.
        system->retain();
        system->setTexture(st->texture);
        // A million seconds is about 60 million frames of 1/60 s, so no particle expires during a
        // run and the load stays constant.
        system->setLife(1e6f);
        system->setStartSize(8);
        system->setEndSize(kParticleStartSizeEqualToEndSize);
        system->setSpeed(10);
        system->setSpeedVar(5);
        system->setAngleVar(180);
        system->setGravity(Point(0, -1));
        // Half the surface to either side of the centre: 256 ± 256 covers 0 to 512 on both axes.
        system->setPosVar(Point(kSurface / 2.0f, kSurface / 2.0f));
        system->setPosition(kSurface / 2.0f, kSurface / 2.0f);
        system->setStartColor(Color4F(1, 1, 1, 1));
        system->setEndColor(Color4F(1, 1, 1, 1));
        system->setPositionType(kPositionTypeGrouped);
        // Fills the system to capacity at once, until addParticle refuses, so that the first timed
        // frame already carries the full load instead of waiting for emission.
        while (system->addParticle()) {
        }
        st->system = system;
        AutoreleasePool::framePool().drain();
        return st;
    }();
    return *s;
}

void frame(Setup& s)
{
    glClear(GL_COLOR_BUFFER_BIT);
    // A fixed step, whatever the frame really took, so the simulated motion per frame is the same
    // on slow and fast machines.
    s.system->update(1 / 60.0f);
    MatrixStack::modelView().push();
    s.system->visit();
    QuadBatcher::getInstance().flush(); // as the director does at the end of a frame
    MatrixStack::modelView().pop();
    glFinish();
}

void BM_TenThousandParticles(benchmark::State& state)
{
    Setup& s = setup();
    // Reset after the set-up, so that the count divided by the iterations covers the timed frames
    // alone.
    ParticleSystemQuad::resetDrawCalls();
    for (auto _ : state)
        frame(s);
    state.counters["draw_calls_per_frame"] =
        static_cast<double>(ParticleSystemQuad::drawCallsSinceReset()) / static_cast<double>(state.iterations());
    state.counters["particles"] = s.system->getParticleCount();
}

void BM_PrebuiltVertexBufferOneCall(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<V3F_C4B_T2F_Quad> quads;
    // A snapshot of the live particles, taken once outside the timed loop; the quads do not move
    // afterwards.
    for (unsigned i = 0; i < s.system->getParticleCount(); ++i) {
        const Particle& p = s.system->particleAt(i);
        // Positions are relative to the system, so its own position is added: (10, -20) with the
        // system at (256, 256) gives (266, 236), and a quad from 262 to 270 across and 232 to 240
        // up.
        Point at = p.pos + s.system->getPosition();
        V3F_C4B_T2F_Quad q;
        // The offset of 4 is half the particle size of 8 given in the set-up; change both
        // together, or the two rows fill different areas.
        q.tl.vertices = {at.x - 4, at.y + 4, 0}, q.tl.texCoords = {0, 0};
        q.bl.vertices = {at.x - 4, at.y - 4, 0}, q.bl.texCoords = {0, 1};
        q.tr.vertices = {at.x + 4, at.y + 4, 0}, q.tr.texCoords = {1, 0};
        q.br.vertices = {at.x + 4, at.y - 4, 0}, q.br.texCoords = {1, 1};
        quads.push_back(q);
    }
    quarnel_bench::PrebuiltQuads floor(quads);
    ShaderProgram* program = ShaderCache::getInstance()->programForKey(kShader_PositionTextureColor);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        floor.draw(program, s.texture->getName(), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glFinish();
    }
}

} // namespace

BENCHMARK(BM_TenThousandParticles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrebuiltVertexBufferOneCall)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
