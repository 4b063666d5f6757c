// The director's frame: fixed steps, scene replacement at the next frame, the frame pool, the log level.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Director.h"
#include "engine/render/Matrix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Drives the director by calling mainLoop by hand and checks what each pass does to the scheduler,
// the scenes, the autorelease pool, the log and the projection. Ticker adds up the steps the
// scheduler hands it, so its total is the time that reached the game. The tests share one
// director, so a fixed step, log level or delegate that is left set carries over into the next
// test.
struct Ticker : engine::Object {
    void update(float dt) override { total += dt; }
    float total = 0;
};

TEST(Director, AFixedStepAdvancesTheSchedulerExactly)
{
    engine::Director* director = engine::Director::getInstance();
    // 0.25 has an exact binary form, so four steps add up to 1.0 without rounding.
    director->setFixedDeltaTime(0.25f);
    Ticker ticker;
    director->getScheduler()->scheduleUpdateForTarget(&ticker, 0, false);
    director->startAnimation();
    for (int i = 0; i < 4; ++i)
        director->mainLoop();
    EXPECT_FLOAT_EQ(ticker.total, 1.0f);
    director->stopAnimation();
    director->mainLoop(); // no frame while the animation is stopped
    EXPECT_FLOAT_EQ(ticker.total, 1.0f);
    // The ticker lives on the stack and has to leave the scheduler before the test returns, or a
    // later frame would update a dead object.
    director->getScheduler()->unscheduleAllForTarget(&ticker);
    director->setFixedDeltaTime(0);
}

TEST(Director, AMeasuredFrameTimeIsCappedAndAFixedOneIsNot)
{
    // A stall of 0.3 s (a stopped process, a slow frame) reaches the game as one capped step.
    engine::Director* director = engine::Director::getInstance();
    // Zero selects measured time, which the sleep below relies on.
    director->setFixedDeltaTime(0);
    Ticker ticker;
    director->getScheduler()->scheduleUpdateForTarget(&ticker, 0, false);
    director->startAnimation();
    director->mainLoop(); // the first frame after a start has no time of its own
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), engine::Director::kMaxDeltaTime);
    // The first frame added 0, so the total is the one capped step.
    EXPECT_FLOAT_EQ(ticker.total, engine::Director::kMaxDeltaTime);
    // The capped 0.3 s sleep puts the limit at 0.3 or less, so a step of 0.5 would show it if it
    // applied here too.
    director->setFixedDeltaTime(0.5f);
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.5f);
    director->getScheduler()->unscheduleAllForTarget(&ticker);
    director->stopAnimation();
    director->setFixedDeltaTime(0);
}

TEST(Director, AReplacedSceneStartsAtTheNextFrameAndTheOldOneExits)
{
    engine::Director* director = engine::Director::getInstance();
    director->setFixedDeltaTime(1.0f / 60);
    engine::Scene* first = engine::Scene::create();
    director->runWithScene(first);
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), first);
    EXPECT_TRUE(first->isRunning());
    // Keeps the old scene alive past the swap, so that its state and count can still be read.
    first->retain();
    engine::Scene* second = engine::Scene::create();
    director->replaceScene(second);
    EXPECT_EQ(director->getRunningScene(), first);
    director->mainLoop();
    EXPECT_EQ(director->getRunningScene(), second);
    EXPECT_FALSE(first->isRunning());
    EXPECT_EQ(first->retainCount(), 1u); // the director let go of it
    first->release();
    director->stopAnimation();
}

TEST(Director, ThePoolDrainsAfterEveryPassOfTheLoop)
{
    engine::Object* object = (new engine::Object())->autorelease();
    // The count is now 2, one of them owed to the pool; the drain takes that one and leaves 1.
    object->retain();
    engine::Director::getInstance()->mainLoop();
    EXPECT_EQ(object->retainCount(), 1u);
    object->release();
}

TEST(Director, TheLogLevelFiltersLines)
{
    std::vector<std::string> lines;
    int sink = engine::addLogSink([&](int, const std::string& line) { lines.push_back(line); });
    engine::Director* director = engine::Director::getInstance();
    EXPECT_EQ(director->getLogLevel(), 1);
    director->setLogLevel(2);
    engine::log(1, "hidden %d", 1);
    // A line at the level itself passes: 2 at level 2 here, 1 at level 1 below.
    engine::log(2, "shown %d", 2);
    director->setLogLevel(1);
    engine::log(1, "%s", std::string(2000, 'x').c_str()); // longer than the first buffer
    // The sink writes into a local vector, so it must go before the vector does.
    engine::removeLogSink(sink);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "shown 2");
    EXPECT_EQ(lines[1].size(), 2000u);
}

TEST(Director, TheCustomProjectionAsksTheDelegate)
{
    struct Delegate : engine::DirectorDelegate {
        void updateProjection() override { ++calls; }
        int calls = 0;
    } delegate;
    engine::Director* director = engine::Director::getInstance();
    director->setDelegate(&delegate);
    director->setProjection(engine::kDirectorProjectionCustom);
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(director->getProjection(), engine::kDirectorProjectionCustom);
    director->setProjection(engine::kDirectorProjection2D);
    EXPECT_EQ(delegate.calls, 1);
    // The delegate is a local too, and the director outlives it.
    director->setDelegate(nullptr);
}

TEST(Matrix, OrthoMapsTheWindowToClipSpace)
{
    engine::Mat4 m = engine::Mat4::ortho(0, 200, 0, 100, -1, 1);
    engine::Mat4 corner = engine::Mat4::identity();
    // Elements 12 and 13 hold the x and y translation, so this matrix stands for the point (200,
    // 100). Ortho takes x to 2 * 200 / 200 - 1 = 1 and y to 2 * 100 / 100 - 1 = 1.
    corner.m[12] = 200, corner.m[13] = 100;
    engine::Mat4 r = m * corner;
    EXPECT_FLOAT_EQ(r.m[12], 1);
    EXPECT_FLOAT_EQ(r.m[13], 1);
    engine::MatrixStack& stack = engine::MatrixStack::modelView();
    size_t depth = stack.depth();
    stack.push();
    // Load replaces the top entry only, so the pop drops it again.
    stack.load(m);
    stack.pop();
    EXPECT_EQ(stack.depth(), depth);
}

} // namespace
