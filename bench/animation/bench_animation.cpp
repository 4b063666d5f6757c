// Two pairs, each in one run:
// - loading a description of 1,000 animations of 30 frames each (their frames already in the
//   sprite-frame cache) against reading and parsing the same file with the JSON parser alone;
// - a frame (scheduler step, draw, glFinish) of 2,000 animated sprites playing a walk cycle against
//   2,000 plain sprites that change nothing.
// Read the ratios.
#include "animation/XAnimateLoader.h"
#include "animation/XAnimationSprite.h"
#include "animation/json.h"
#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Containers.h"
#include "engine/nodes/Animation.h"
#include "engine/nodes/AnimationCache.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/desktop/EglContext.h"
#include "engine/render/Image.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Texture2D.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Builds its test data in function-local statics, so the first benchmark that asks for it pays
// once, ahead of its timed loop, and later ones share it. descriptionFile registers 30,000 sprite
// frames and writes the JSON that both loading benchmarks read. stage sets up a headless GL
// context and two trees of 2,000 sprites at the same positions, and frame draws one of them. The
// sprite frames stay cached between rounds, while the animations made by a load are removed.
constexpr int kAnimations = 1000;
constexpr int kFrames = 30;
constexpr int kSprites = 2000;
constexpr int kSurface = 512;

std::string descriptionFile()
{
    // The lambda runs on the first call only; later calls return the same path without touching
    // the cache or the file.
    static std::string path = [] {
        // Every frame of every animation in the cache, as a loaded sheet would leave them.
        SpriteFrameCache* cache = SpriteFrameCache::getInstance();
        char name[64];
        for (int a = 0; a < kAnimations; ++a)
            for (int f = 1; f <= kFrames; ++f) {
                std::snprintf(name, sizeof name, "anim%d_%d.png", a, f);
                cache->addSpriteFrame(SpriteFrame::create("sheet.png", Rect(f, a % 64, 1, 1)), name);
            }
        std::string text = "[";
        for (int a = 0; a < kAnimations; ++a) {
            // Each record but the first starts with a comma, so the array stays valid JSON: a = 0
            // gives an empty prefix, a = 1 a comma. The file array is left empty; the frames
            // cached above are named by animation name and number, from 1 to framecount.
            char record[256];
            std::snprintf(record, sizeof record,
                          "%s\n {\"name\": \"anim%d\", \"framecount\": %d, \"fps\": 24, \"width\": 64, "
                          "\"height\": 64, \"showtime\": 2.0, \"delaytime\": 0.5, \"file\": []}",
                          a ? "," : "", a, kFrames);
            text += record;
        }
        text += "\n]\n";
        std::string file = "/tmp/quarnel_bench_animations.json";
        FILE* f = std::fopen(file.c_str(), "w");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        // Empties the pool now, so what the set-up left in it is not released later, between timed
        // rounds.
        AutoreleasePool::framePool().drain();
        return file;
    }();
    return path;
}

void BM_LoadDescription(benchmark::State& state)
{
    setLogLevel(100);
    std::string path = descriptionFile();
    for (auto _ : state) {
        auto* loader = new XAnimateLoader();
        loader->load(path.c_str());
        // Teardown stays outside the measured time. The animation cache has to be emptied, or the
        // next round would start with the animations of this one still in it.
        state.PauseTiming();
        delete loader;
        AnimationCache::getInstance()->removeAllAnimations();
        AutoreleasePool::framePool().drain();
        state.ResumeTiming();
    }
}

// Counts reading, parsing and also freeing the buffer and the tree, since both unique_ptrs end
// inside the loop body. root is declared after data, so the tree goes before the text it was
// parsed from.
void BM_ParseDescriptionOnly(benchmark::State& state)
{
    std::string path = descriptionFile();
    FileUtils& files = FileUtils::getInstance();
    for (auto _ : state) {
        unsigned long size = 0;
        std::unique_ptr<unsigned char[]> data(files.getFileData(files.fullPathForFilename(path).c_str(), "r", &size));
        std::unique_ptr<json::Value> root(json::parse(reinterpret_cast<const char*>(data.get()), size));
        benchmark::DoNotOptimize(root.get());
    }
}

struct Stage {
    std::unique_ptr<EglContext> context;
    Node* animated = nullptr;
    Node* plain = nullptr;
};

Stage& stage()
{
    // The one Stage is never deleted, so the context and both trees last until the process ends.
    static Stage* s = [] {
        auto* st = new Stage();
        setLogLevel(100);
        // The context comes first because the texture and the drawing below need GL.
        st->context = EglContext::createHeadless(kSurface, kSurface);
        GLView* view = GLView::sharedOpenGLView();
        view->setFrameSize(kSurface, kSurface);
        Director::getInstance()->setOpenGLView(view);
        Director::getInstance()->setProjection(kDirectorProjection2D);
        // One sheet texture of 8 frames of 16 x 16.
        std::vector<unsigned char> rgba(128 * 16 * 4);
        // Setting the top bit keeps each byte at 128 or more, alpha included, so no pixel is fully
        // transparent: byte 3, the first alpha, is 39 | 128 = 167.
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<unsigned char>(i * 13 | 0x80);
        auto png = encodePng(rgba.data(), 128, 16, 4);
        auto* image = new Image();
        image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng);
        auto* texture = new Texture2D();
        texture->initWithImage(image);
        image->release();
        SpriteFrameCache* cache = SpriteFrameCache::getInstance();
        // Names count from 1 and offsets from 0: step_1 covers x 0 to 16, step_8 covers x 112 to
        // 128, the right edge of the sheet.
        for (int i = 1; i <= 8; ++i)
            cache->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect((i - 1) * 16, 0, 16, 16)),
                                  ("step_" + std::to_string(i) + ".png").c_str());
        // Registers the cycle by hand in the shared loader, info and animation under the same
        // name, so no description file is read. One cycle lasts 8 / 12, about 0.67 s.
        auto* info = new XAnimateObject();
        info->FrameCount = 8;
        info->Fps = 12;
        XAnimateLoader::sharedAnimateLoader()->addAnimationInfo(info, "step");
        Array* frames = Array::create();
        for (int i = 1; i <= 8; ++i)
            frames->addObject(cache->spriteFrameByName(("step_" + std::to_string(i) + ".png").c_str()));
        XAnimateLoader::sharedAnimateLoader()->setAnimation("step", Animation::createWithSpriteFrames(frames, 1.0f / 12));

        st->animated = Node::create();
        st->plain = Node::create();
        // Neither node has a parent, so these references keep them alive through the pool drain
        // below.
        st->animated->retain();
        st->plain->retain();
        uint32_t seed = 1;
        for (int i = 0; i < kSprites; ++i) {
            // The fixed start value gives the same layout in each run, and the unsigned product
            // simply wraps at 32 bits. x comes from the low 9 bits, y from bits 10 to 18; both
            // trees use the same point, so they cover the same places.
            seed = seed * 1664525u + 1013904223u;
            Point at(static_cast<float>(seed % kSurface), static_cast<float>((seed >> 10) % kSurface));
            XAnimationSprite* a = XAnimationSprite::create();
            a->setAnimation("step", true, true, 0, 0);
            a->setPosition(at);
            st->animated->addChild(a);
            Sprite* p = Sprite::createWithSpriteFrame(cache->spriteFrameByName("step_1.png"));
            p->setPosition(at);
            st->plain->addChild(p);
        }
        st->animated->onEnter(); // the sprites start playing
        st->plain->onEnter();
        AutoreleasePool::framePool().drain();
        return st;
    }();
    return *s;
}

// Steps the scheduler for either tree, so that call is on both sides of the ratio. The flush has
// to come before glFinish, which waits for the GPU: quads still held in the batcher would be left
// out of the time.
void frame(Node* root)
{
    Scheduler::getInstance()->update(1.0f / 60);
    glClear(GL_COLOR_BUFFER_BIT);
    MatrixStack::modelView().push();
    root->visit();
    QuadBatcher::getInstance().flush(); // as the director does at the end of a frame
    MatrixStack::modelView().pop();
    glFinish();
}

// Each iteration advances the animation by 1/60 s; at 12 frames per second a sprite changes its
// frame about every fifth iteration.
void BM_AnimatedSprites(benchmark::State& state)
{
    Stage& s = stage();
    s.plain->onExit();
    s.animated->onEnter();
    for (auto _ : state)
        frame(s.animated);
}

void BM_PlainSprites(benchmark::State& state)
{
    Stage& s = stage();
    s.animated->onExit(); // paused: their actions are not stepped while the plain sprites draw
    s.animated->onEnter();
    s.animated->pauseSchedulerAndActions();
    // The pause is applied node by node, so each child gets its own call after the parent's.
    for (const auto& child : s.animated->getChildren())
        child->pauseSchedulerAndActions();
    for (auto _ : state)
        frame(s.plain);
    // Undoes the children's pause, since the stage is shared and the library may call a benchmark
    // function more than once.
    for (const auto& child : s.animated->getChildren())
        child->resumeSchedulerAndActions();
}

} // namespace

BENCHMARK(BM_LoadDescription)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDescriptionOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatedSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSprites)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
