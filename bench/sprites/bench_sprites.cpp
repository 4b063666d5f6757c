// Frame time of sprite scenes moved from Lua every frame (one `sprite:setPosition(x, y)` call per
// sprite from a Lua loop, then the director's frame: visit, batching, upload, draw), on the headless
// context with glFinish per frame:
//   - 10,000 and 50,000 plain 8x8 sprite nodes, 10,000 8x8 sprites in a batch node, and the
//     10,000 plain ones standing still (no Lua) and from a prebuilt buffer, to part the costs;
//   - 10,000 64x64 sprites against the floor: the same quads drawn from a prebuilt static vertex
//     buffer in one call (no visit, no Lua, no upload). Read the ratio of the pair.
// Every row reports the draw calls of its frame.
#include "bench/support/PrebuiltQuads.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/desktop/EglContext.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Matrix.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/script/LuaEngine.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The scene is made and moved by this script, as a game would do it.
const char* kScript = R"(
local director = Director:getInstance()
sprites = {}
local frame = 0
function buildScene(path, count, batched, otherPath)
  local scene = Scene:create()
  local parent = scene
  if batched then
    parent = SpriteBatchNode:create(path, count)
    scene:addChild(parent)
  end
  sprites = {}
  for i = 1, count do
    local s = Sprite:create((otherPath and i % 2 == 0) and otherPath or path)
    parent:addChild(s)
    sprites[i] = s
  end
  if director:getRunningScene() then director:replaceScene(scene) else director:runWithScene(scene) end
end
function moveSprites()
  frame = frame + 1
  local w, h = 800, 600
  for i = 1, #sprites do
    sprites[i]:setPosition((i * 7 + frame) % w, (i * 13 + frame) % h)
  end
end
)";

struct Setup {
    std::unique_ptr<EglContext> context;
    LuaStack* lua = nullptr;
    std::string small, large; // 8x8 and 64x64 pictures
    std::string smallOther;   // another 8x8 picture
};

std::string writePicture(int side, const char* suffix = "")
{
    std::vector<unsigned char> rgba(static_cast<size_t>(side) * side * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<unsigned char>(i * 7 | 0x80);
    auto png = encodePng(rgba.data(), side, side, 4);
    std::string path = "/tmp/quarnel_bench_sprite_" + std::to_string(side) + suffix + ".png";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    return path;
}

Setup& setup()
{
    static Setup* s = [] {
        auto* st = new Setup();
        setLogLevel(100);
        st->context = EglContext::createHeadless(kWidth, kHeight);
        GLView* view = GLView::sharedOpenGLView();
        view->setFrameSize(kWidth, kHeight);
        Director* director = Director::getInstance();
        director->setOpenGLView(view);
        director->setProjection(kDirectorProjection2D);
        director->setFixedDeltaTime(1.0f / 60);
        director->startAnimation();
        st->lua = LuaEngine::defaultEngine()->getLuaStack();
        st->lua->executeString(kScript);
        st->small = writePicture(8);
        st->smallOther = writePicture(8, "_other");
        st->large = writePicture(64);
        return st;
    }();
    return *s;
}

void build(const std::string& path, int count, bool batched, const std::string& other = std::string())
{
    Setup& s = setup();
    std::string call = "buildScene('" + path + "', " + std::to_string(count) + ", " + (batched ? "true" : "false") +
                       (other.empty() ? std::string() : ", '" + other + "'") + ")";
    s.lua->executeString(call.c_str());
    Director::getInstance()->mainLoop(); // the scene starts
    AutoreleasePool::framePool().drain();
}

void runFrames(benchmark::State& state, bool move = true)
{
    Setup& s = setup();
    Director* director = Director::getInstance();
    for (int i = 0; i < 3; ++i) { // warm-up
        s.lua->executeGlobalFunction("moveSprites");
        director->mainLoop();
    }
    glFinish();
    for (auto _ : state) {
        if (move)
            s.lua->executeGlobalFunction("moveSprites");
        director->mainLoop();
        glFinish();
    }
    state.counters["draw_calls_per_frame"] = director->getDrawCalls();
}

void BM_PlainSprites8(benchmark::State& state)
{
    build(setup().small, static_cast<int>(state.range(0)), false);
    runFrames(state);
}

// The same scene standing still: the engine's frame without the Lua calls.
void BM_PlainSprites8Still(benchmark::State& state)
{
    build(setup().small, static_cast<int>(state.range(0)), false);
    runFrames(state, false);
}

// Every other sprite of a second texture (no atlas): runs split where sprites overlap.
void BM_PlainSprites8TwoTextures(benchmark::State& state)
{
    build(setup().small, static_cast<int>(state.range(0)), false, setup().smallOther);
    runFrames(state);
}

void BM_BatchNodeSprites8(benchmark::State& state)
{
    build(setup().small, static_cast<int>(state.range(0)), true);
    runFrames(state);
}

void BM_PlainSprites64(benchmark::State& state)
{
    build(setup().large, static_cast<int>(state.range(0)), false);
    runFrames(state);
}

// The floor: the quads of a row as its last frame placed them, transformed once, in a static
// buffer with a static index buffer, one draw call (per 16,384 quads).
void prebuiltFloor(benchmark::State& state, const std::string& picture)
{
    build(picture, static_cast<int>(state.range(0)), false);
    Setup& s = setup();
    s.lua->executeGlobalFunction("moveSprites");
    Director::getInstance()->mainLoop();
    std::vector<V3F_C4B_T2F_Quad> quads;
    Texture2D* texture = nullptr;
    for (Node* child : Director::getInstance()->getRunningScene()->getChildren()) {
        auto* sprite = static_cast<Sprite*>(child);
        texture = sprite->getTexture();
        V3F_C4B_T2F_Quad q = sprite->getQuad();
        AffineTransform t = sprite->nodeToParentTransform();
        for (V3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
            Point p = t.apply(Point(v->vertices.x, v->vertices.y));
            v->vertices.x = p.x, v->vertices.y = p.y;
        }
        quads.push_back(q);
    }
    quarnel_bench::PrebuiltQuads floor(quads);
    ShaderProgram* program = ShaderCache::getInstance()->programForKey(kShader_PositionTextureColor);
    MatrixStack::modelView().push();
    MatrixStack::modelView().loadIdentity();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        floor.draw(program, texture->getName(), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glFinish();
    }
    MatrixStack::modelView().pop();
    state.counters["draw_calls_per_frame"] = static_cast<double>((quads.size() + 16383) / 16384);
}

void BM_PrebuiltVertexBufferOneCall8(benchmark::State& state)
{
    prebuiltFloor(state, setup().small);
}

void BM_PrebuiltVertexBufferOneCall64(benchmark::State& state)
{
    prebuiltFloor(state, setup().large);
}

} // namespace

BENCHMARK(BM_PlainSprites8)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSprites8Still)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrebuiltVertexBufferOneCall8)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSprites8TwoTextures)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchNodeSprites8)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSprites64)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrebuiltVertexBufferOneCall64)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
