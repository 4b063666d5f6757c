// The frame path allocates nothing in steady state: a scene of 10,000 moving sprites (plain
// nodes and a batch node) with a label and a coloured layer between them runs frames through the
// director while a counting operator new watches. After a few frames of warm-up every frame
// makes no allocation at all.
#include "engine/base/AutoreleasePool.h"
#include "engine/text/LabelTTF.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteBatchNode.h"
#include "engine/platform/Director.h"
#include "engine/render/QuadBatcher.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Counts every operator new of the process while on.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* countedAlloc(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size)
{
    return countedAlloc(size);
}
void* operator new[](std::size_t size)
{
    return countedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace quarnel_test;

constexpr int kSprites = 10000;

// Moves every sprite each frame, as a game's update would.
struct Mover : engine::Object {
    std::vector<engine::Sprite*> sprites;
    int frame = 0;
    void update(float) override
    {
        ++frame;
        for (size_t i = 0; i < sprites.size(); ++i)
            sprites[i]->setPosition(static_cast<float>((i * 7 + frame) % kSurfaceWidth),
                                    static_cast<float>((i * 13 + frame) % kSurfaceHeight));
    }
};

class FrameAllocations : public GLTest {};

TEST_F(FrameAllocations, ASteadySceneOfTenThousandSpritesAllocatesNothingPerFrame)
{
    engine::Director* director = engine::Director::getInstance();
    director->setFixedDeltaTime(1.0f / 60);
    engine::Texture2D* texture = textureOf(solid(8, 8, {255, 255, 255, 255}), 8, 8);
    engine::Texture2D* other = textureOf(solid(8, 8, {255, 0, 0, 255}), 8, 8);

    engine::Scene* scene = engine::Scene::create();
    Mover mover;
    engine::SpriteBatchNode* batch = engine::SpriteBatchNode::createWithTexture(texture, kSprites / 2);
    for (int i = 0; i < kSprites; ++i) {
        // Half plain sprites on the scene (every tenth of another texture), half in the batch node.
        engine::Sprite* s = engine::Sprite::createWithTexture(i < kSprites / 2 && i % 10 == 0 ? other : texture);
        (i < kSprites / 2 ? static_cast<engine::Node*>(scene) : batch)->addChild(s);
        mover.sprites.push_back(s);
    }
    scene->addChild(engine::LayerColor::create(engine::Color4B(0, 0, 255, 128), 40, 40));
    scene->addChild(batch);
    scene->addChild(engine::LabelTTF::create("steady", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12));
    director->getScheduler()->scheduleUpdateForTarget(&mover, 0, false);
    director->runWithScene(scene);
    director->startAnimation();

    for (int i = 0; i < 10; ++i) // warm-up: storage grows to the scene's size
        director->mainLoop();
    constexpr int kFrames = 20;
    allocations = 0;
    counting = true;
    for (int i = 0; i < kFrames; ++i)
        director->mainLoop();
    counting = false;
    long counted = allocations;

    EXPECT_EQ(counted, 0) << counted / static_cast<double>(kFrames) << " allocations per frame";
    // The hook sees what the engine library allocates.
    allocations = 0;
    counting = true;
    engine::Node::create();
    counting = false;
    EXPECT_GT(allocations.load(), 0);
    // The scene really drew: the plain sprites' texture changes split them, the rest batch.
    EXPECT_GT(director->getDrawCalls(), 3u);
    EXPECT_LT(director->getDrawCalls(), 1200u);
    EXPECT_EQ(mover.frame, 30);

    director->getScheduler()->unscheduleAllForTarget(&mover);
    director->stopAnimation();
    director->setFixedDeltaTime(0);
}

} // namespace
