// The animated sprite and the animation library natively, on a real headless GL context: the
// repetition counts in single precision, the frame on screen at chosen moments of a walk cycle
// (pixels read back), frame access by index and the reference counts of records.
#include "animation/XAnimateLoader.h"
#include "animation/XAnimationSprite.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/nodes/Animation.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/Director.h"
#include "scene/ActionHelpers.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"

using namespace engine;
using namespace quarnel_test;

namespace {

// The sheet's eight squares, in order (tests/animation/sheets/frames.png).
const Rgba kSheet[8] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255}, {255, 255, 0, 255},
                        {255, 0, 255, 255}, {0, 255, 255, 255}, {255, 128, 0, 255}, {128, 0, 255, 255}};
const Rgba kClear = {0, 0, 0, 0};

class AnimatedSprite : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        FileUtils::getInstance().setResourceRoot(QUARNEL_SOURCE_DIR "/tests/animation");
        XAnimateLoader::sharedAnimateLoader()->load("sheets/animations.json");
        stage = Node::create();
        stage->retain();
        stage->onEnter();
    }
    void TearDown() override
    {
        stage->onExit();
        stage->cleanup();
        stage->release();
        XAnimateLoader::sharedAnimateLoader()->unload("sheets/animations.json");
        AutoreleasePool::framePool().drain();
    }
    // Steps the game's scheduler (and with it the action manager) by n frames of 1/64 s.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Director::getInstance()->getScheduler()->update(1.0f / 64);
    }

    Node* stage = nullptr;
};

} // namespace

TEST_F(AnimatedSprite, RepetitionsCoverTheDisplayTimeInSinglePrecision)
{
    struct Case {
        const char* name;
        bool loop;
        float showTime;
        unsigned expected;
    } cases[] = {
        {"ten", true, 0, 268435456u}, // 2^28 / 1.0 + 1 rounds back to 2^28 in single precision
        {"dur", false, 0, 3u},        // the record's showtime 2.0: 2.0 / 1.0 + 1
        {"ten", false, 0, 1u},        // no display time, no loop: once
        {"ten", false, 1.0f, 2u},     // an explicit display time wins
        {"walk", true, 0.5f, 1u},     // 0.5 / 1.0 + 1 = 1.5, truncated
        {"twelve", true, 0, 536870912u}, // 2^28 / 0.5 + 1
    };
    for (const Case& c : cases) {
        XAnimationSprite* sprite = XAnimationSprite::create();
        sprite->setAnimation(c.name, c.loop, false, 0, c.showTime);
        EXPECT_EQ(sprite->getRepetitions(), c.expected) << c.name << " show " << c.showTime;
    }
    // A display time so long that the count leaves the unsigned range is held at its top.
    XAnimationSprite* sprite = XAnimationSprite::create();
    sprite->setAnimation("ten", true, false, 0, 1e30f);
    EXPECT_EQ(sprite->getRepetitions(), 4294967040u);
}

TEST_F(AnimatedSprite, TheWalkCycleShowsTheExpectedSheetFrameOnScreen)
{
    XAnimationSprite* sprite = XAnimationSprite::create();
    sprite->setAnimation("walk", true, true, 0, 0); // 8 frames at 8 fps: one frame per 1/8 s
    sprite->setPosition(8, 8);
    stage->addChild(sprite);

    auto pixel = [&] {
        Readback r;
        renderInto(r, 16, kClear, [&] { sprite->visit(); });
        return r.at(8, 8);
    };
    // The first step shows frame 1 (time 0); 8 steps of 1/64 s later (1/8 s) it is frame 2; at
    // 2 s + 3/8 s + 1/32 s it is frame 4 of the third pass.
    frames(1);
    EXPECT_TRUE(same(pixel(), kSheet[0])) << str(pixel());
    frames(8);
    EXPECT_TRUE(same(pixel(), kSheet[1])) << str(pixel());
    frames(146);
    EXPECT_TRUE(same(pixel(), kSheet[3])) << str(pixel());
}

TEST_F(AnimatedSprite, FrameAccessByIndexRefusesIndicesOutsideTheAnimation)
{
    Animation* walk = XAnimateLoader::sharedAnimateLoader()->get("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(getSpriteFrameFromAnimation(walk, 0), SpriteFrameCache::getInstance()->spriteFrameByName("walk_1.png"));
    EXPECT_EQ(getSpriteFrameFromAnimation(walk, 7), SpriteFrameCache::getInstance()->spriteFrameByName("walk_8.png"));
    EXPECT_EQ(getSpriteFrameFromAnimation(walk, 8), nullptr);
    EXPECT_EQ(getSpriteFrameFromAnimation(walk, -1), nullptr);
    EXPECT_EQ(getSpriteFrameFromAnimation(nullptr, 0), nullptr);
}

namespace {
int recordsAlive = 0;
struct CountedRecord : XAnimateObject {
    CountedRecord() { ++recordsAlive; }
    ~CountedRecord() override { --recordsAlive; }
};
} // namespace

TEST_F(AnimatedSprite, TheRegistryReleasesARecordWithItsLastEntry)
{
    XAnimateLoader* loader = XAnimateLoader::sharedAnimateLoader();
    recordsAlive = 0;
    auto* record = new CountedRecord(); // the creation reference goes to the registry
    loader->addAnimationInfo(record, "counted_a");
    loader->addAnimationInfo(record, "counted_b");
    EXPECT_STREQ(record->name, "counted_a") << "an empty name field takes the first name";
    loader->removeAnimation("counted_a");
    EXPECT_EQ(recordsAlive, 1) << "still registered under the other name";
    loader->removeAnimation("counted_b");
    EXPECT_EQ(recordsAlive, 0);

    auto* first = new CountedRecord();
    auto* second = new CountedRecord();
    loader->addAnimationInfo(first, "counted");
    loader->addAnimationInfo(second, "counted"); // replaces and releases the first
    EXPECT_EQ(recordsAlive, 1);
    EXPECT_EQ(loader->getAnimationInfo("counted"), second);
    loader->removeAnimation("counted");
    EXPECT_EQ(recordsAlive, 0);
}
