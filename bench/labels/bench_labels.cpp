// Frame time of TrueType labels on the real (headless Mesa) context, each pair in one run:
// - 1,000 labels of 20 characters, each changing its text every frame (layout, atlas look-ups,
//   transform and batching), against the same glyphs drawn from a prebuilt vertex buffer in one call;
// - 1,000 static labels (drawn from their cached pictures, and with the cache off from their glyphs)
//   against 1,000 sprites of the same size in a batch node.
// Every frame waits for the GPU (glFinish). Read the ratios.
#include "bench/support/PrebuiltQuads.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/LabelTTF.h"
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
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kLabels = 1000;
constexpr int kSurface = 512;
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A label whose laid-out quads the buffer benchmark may read.
struct OpenLabel : LabelTTF {
    using LabelTTF::runs_;
};

// Everything the four benchmarks share. The list holds plain pointers to children of labels, valid
// as long as that node keeps them.
struct World {
    std::unique_ptr<EglContext> context;
    Node* labels = nullptr;
    std::vector<OpenLabel*> list;
    SpriteBatchNode* sprites = nullptr;
};

// The number grows by 7 per frame, so a label's string differs from one frame to the next while
// its length stays the same. Label 3 in frame 2 reads "score 000017 of 00003".
std::string textFor(int label, long frame)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "score %06ld of %05d", (frame * 7 + label) % 1000000, label);
    return buffer; // 20 characters
}

World& world()
{
    // Runs once, on the first call, and the result lives until the process ends, so no benchmark
    // pays for the set-up inside its timed loop.
    static World* w = [] {
        auto* world = new World();
        setLogLevel(100);
        // Comes first because the texture and the drawing below need a GL context.
        world->context = EglContext::createHeadless(kSurface, kSurface);
        GLView* view = GLView::sharedOpenGLView();
        view->setFrameSize(kSurface, kSurface);
        Director::getInstance()->setOpenGLView(view);
        Director::getInstance()->setProjection(kDirectorProjection2D);
        world->labels = Node::create();
        // Keeps the node alive through the pool drain at the end of the set-up.
        world->labels->retain();
        uint32_t seed = 1;
        for (int i = 0; i < kLabels; ++i) {
            seed = seed * 1664525u + 1013904223u;
            auto* label = new OpenLabel();
            label->initWithString(textFor(i, 0).c_str(), kFont, 14);
            // The low nine bits of the seed give x and bits 10 to 18 give y, both 0 to 511, so the
            // labels are scattered over the surface in the same way on each run.
            label->setPosition(static_cast<float>(seed % kSurface), static_cast<float>((seed >> 10) % kSurface));
            world->labels->addChild(label);
            world->list.push_back(label);
            // Gives up the reference from new; from here on the parent keeps the label alive.
            label->release();
        }
        // Sprites of the labels' sizes, from a 16 x 16 picture, in one batch node.
        std::vector<unsigned char> rgba(16 * 16 * 4);
        // The multiplication binds first, then the top bit is set. Each byte, alpha included, is
        // therefore 128 to 255 and no pixel is fully transparent.
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<unsigned char>(i * 7 | 0x80);
        auto png = encodePng(rgba.data(), 16, 16, 4);
        auto* image = new Image();
        image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng);
        auto* texture = new Texture2D();
        texture->initWithImage(image);
        image->release();
        world->sprites = SpriteBatchNode::createWithTexture(texture, kLabels);
        world->sprites->retain();
        for (OpenLabel* label : world->list) {
            Sprite* sprite = Sprite::createWithTexture(texture);
            // The picture is 16 pixels wide, so a label 140 wide gives a scale of 8.75 and the
            // sprite covers the same area as the label.
            sprite->setScaleX(label->getContentSize().width / 16);
            sprite->setScaleY(label->getContentSize().height / 16);
            sprite->setPosition(label->getPosition());
            world->sprites->addChild(sprite);
        }
        // Drops the temporary objects of the set-up now, so they do not linger into the timed
        // frames.
        AutoreleasePool::framePool().drain();
        return world;
    }();
    return *w;
}

void drawNode(Node* node)
{
    glClear(GL_COLOR_BUFFER_BIT);
    MatrixStack::modelView().push();
    node->visit();
    // Visiting may leave quads queued in the batcher. They have to be sent before glFinish, or
    // their drawing would fall outside this frame's time.
    QuadBatcher::getInstance().flush();
    MatrixStack::modelView().pop();
    glFinish();
}

void BM_LabelsChangingTextEveryFrame(benchmark::State& state)
{
    World& w = world();
    // The set-up laid out frame 0, so counting from 1 gives new text on the very first pass after
    // it.
    long frame = 0;
    QuadBatcher::getInstance().resetDrawCalls();
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < kLabels; ++i)
            w.list[static_cast<size_t>(i)]->setString(textFor(i, frame).c_str());
        drawNode(w.labels);
    }
    // The counter was reset just before the loop, so dividing by the iterations gives the average
    // per frame.
    state.counters["draw_calls_per_frame"] =
        static_cast<double>(QuadBatcher::getInstance().drawCallsSinceReset()) / static_cast<double>(state.iterations());
}

void BM_GlyphsFromPrebuiltVertexBuffer(benchmark::State& state)
{
    World& w = world();
    drawNode(w.labels); // the atlas holds every glyph
    std::vector<V3F_C4B_T2F_Quad> quads;
    // One texture is bound for the whole buffer, so all runs must lie on the same atlas page; the
    // page of the last run is the one used.
    int page = -1;
    for (OpenLabel* label : w.list) {
        // The quads are in the label's own coordinates. Applying its transform here puts them
        // where the label draws them and leaves no matrix work for the timed loop.
        AffineTransform t = label->nodeToParentTransform();
        for (const auto& run : label->runs_) {
            page = run.page;
            // Taken by value: the pointers below move the corners of this copy, while the label
            // keeps its own quads unchanged.
            for (V3F_C4B_T2F_Quad q : run.quads) {
                for (V3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
                    Point p = t.apply(Point(v->vertices.x, v->vertices.y));
                    v->vertices.x = p.x, v->vertices.y = p.y;
                }
                quads.push_back(q);
            }
        }
    }
    // 20,000 quads need 32-bit indices, which GLES 2 lacks: the floor draws in index-buffer-sized
    // parts of one buffer (two calls), as the batcher's own limit would.
    quarnel_bench::PrebuiltQuads floor(quads);
    // Program and texture are looked up once, so the loop times only clearing, drawing and
    // waiting.
    ShaderProgram* program = ShaderCache::getInstance()->programForKey(kShader_PositionTextureA8Color);
    Texture2D* atlas = GlyphAtlas::getInstance().pageTexture(page);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        floor.draw(program, atlas->getName(), GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glFinish();
    }
    state.counters["quads"] = static_cast<double>(quads.size());
}

void staticLabels(benchmark::State& state, bool cached)
{
    World& w = world();
    LabelTTF::setCacheEnabled(cached);
    drawNode(w.labels); // the same text in every timed frame (the changing row may have run first)
    drawNode(w.labels);
    QuadBatcher::getInstance().resetDrawCalls();
    for (auto _ : state)
        drawNode(w.labels);
    state.counters["draw_calls_per_frame"] =
        static_cast<double>(QuadBatcher::getInstance().drawCallsSinceReset()) / static_cast<double>(state.iterations());
    int fromCache = 0;
    for (OpenLabel* label : w.list)
        fromCache += label->drawnFromCache();
    state.counters["labels_from_cache"] = fromCache;
    LabelTTF::setCacheEnabled(true);
}

void BM_StaticLabels(benchmark::State& state)
{
    staticLabels(state, true);
}

void BM_StaticLabelsFromTheirGlyphs(benchmark::State& state)
{
    staticLabels(state, false);
}

void BM_SpritesOfTheLabelsSizes(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        drawNode(w.sprites);
}

} // namespace

BENCHMARK(BM_LabelsChangingTextEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphsFromPrebuiltVertexBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticLabelsFromTheirGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesOfTheLabelsSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
