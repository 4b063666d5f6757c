// Eased actions, Speed and ReverseTime, fades, tints and the colour cascade, Follow, flips, the
// animate action's frame order and handlers, and the progress timer's geometry. Curves are checked
// against values of the standard formulas worked out by hand.
#include "action_fixture.h"

#include "engine/actions/ActionEase.h"
#include "engine/base/Containers.h"
#include "engine/nodes/Animation.h"
#include "engine/nodes/NodeActions.h"
#include "engine/nodes/ProgressTimer.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace engine;

// Runs actions on a node through the real scheduler with a fixed step and compares position,
// colour or frame order with values worked out by hand. The first frame after runAction() only
// starts an action at time zero, so frames(1 + n) means n steps of 1/64 s have elapsed; 1 + 32 is
// half a second. runToEnd() watches the fixture's `node` alone, so tests that run an action on a
// child step a fixed number of frames or loop on that child. The curve table and the progress
// timer need no stepping and use plain tests.
TEST(EaseCurves, MatchTheStandardFormulas)
{
    // Most inputs sit where the result is easy to check: exponentialIn at 0.5 is 2^-5 = 0.03125,
    // and bounceOut at 0.2 lies on the first arc, 7.5625 × 0.04 = 0.3025. The ends 0 and 1 are
    // listed where the bare formula misses them: 2^-10 instead of 0 for exponentialIn. Back and
    // elastic curves leave the range 0 to 1 on purpose.
    struct Case {
        const char* curve;
        std::function<float(float)> f;
        float t;
        float expected;
    } cases[] = {
        {"powerIn 2", [](float t) { return ease::powerIn(t, 2); }, 0.5f, 0.25f},
        {"powerOut 2", [](float t) { return ease::powerOut(t, 2); }, 0.25f, 0.5f},
        {"powerInOut 2", [](float t) { return ease::powerInOut(t, 2); }, 0.25f, 0.125f},
        {"powerInOut 2", [](float t) { return ease::powerInOut(t, 2); }, 0.75f, 0.875f},
        {"sineIn", ease::sineIn, 0.5f, 0.29289322f},
        {"sineOut", ease::sineOut, 0.5f, 0.70710678f},
        {"sineInOut", ease::sineInOut, 0.25f, 0.14644661f},
        {"exponentialIn", ease::exponentialIn, 0.5f, 0.03125f},
        {"exponentialIn", ease::exponentialIn, 0.0f, 0.0f},
        {"exponentialOut", ease::exponentialOut, 0.5f, 0.96875f},
        {"exponentialOut", ease::exponentialOut, 1.0f, 1.0f},
        {"exponentialInOut", ease::exponentialInOut, 0.25f, 0.015625f},
        {"exponentialInOut", ease::exponentialInOut, 0.75f, 0.984375f},
        {"backIn", ease::backIn, 0.5f, -0.0876975f},
        {"backOut", ease::backOut, 0.5f, 1.0876975f},
        {"backInOut", ease::backInOut, 0.25f, -0.0996818f},
        {"backInOut", ease::backInOut, 1.0f, 1.0f},
        {"elasticIn 0.3", [](float t) { return ease::elasticIn(t, 0.3f); }, 0.5f, -0.015625f},
        {"elasticOut 0.3", [](float t) { return ease::elasticOut(t, 0.3f); }, 0.5f, 1.015625f},
        {"elasticOut 0.3", [](float t) { return ease::elasticOut(t, 0.3f); }, 0.1f, 1.25f},
        {"elasticInOut 0.3", [](float t) { return ease::elasticInOut(t, 0.3f); }, 0.25f, -0.0078125f},
        {"elasticInOut 0.3", [](float t) { return ease::elasticInOut(t, 0.3f); }, 0.75f, 1.0078125f},
        {"elasticIn 0.3", [](float t) { return ease::elasticIn(t, 0.3f); }, 1.0f, 1.0f},
        {"bounceOut", ease::bounceOut, 0.2f, 0.3025f},
        {"bounceOut", ease::bounceOut, 0.5f, 0.765625f},
        {"bounceOut", ease::bounceOut, 0.95f, 0.98453125f},
        {"bounceOut", ease::bounceOut, 1.0f, 1.0f},
        {"bounceIn", ease::bounceIn, 0.5f, 0.234375f},
        {"bounceInOut", ease::bounceInOut, 0.25f, 0.1171875f},
        {"bounceInOut", ease::bounceInOut, 0.75f, 0.8828125f},
    };
    // The tolerance leaves room for single-precision rounding but is far below the 0.001 by which
    // an uncorrected exponential end would be off.
    for (const Case& c : cases)
        EXPECT_NEAR(c.f(c.t), c.expected, 2e-6f) << c.curve << " at " << c.t;
}

TEST_F(ActionTest, EasedActionsBendTheInnerProgress)
{
    // Rate 2 squares the progress: half-way in time is 0.5² = 0.25 of the way, 25 of 100 points.
    node->runAction(EaseIn::create(MoveBy::create(1, Point(100, 0)), 2));
    frames(1 + 32); // half-way
    EXPECT_NEAR(node->getPositionX(), 25, 1e-3);
    runToEnd();
    EXPECT_FLOAT_EQ(node->getPositionX(), 100);

    // MoveTo starts from wherever the node is, so the position left by the first move is reset.
    node->setPosition(0, 0);
    node->runAction(EaseBounceOut::create(MoveTo::create(1, Point(0, 100))));
    frames(1 + 32);
    // The bounce curve at 0.5 is 0.765625, times 100 points.
    EXPECT_NEAR(node->getPositionY(), 76.5625, 1e-3);
    runToEnd();
    EXPECT_FLOAT_EQ(node->getPositionY(), 100);

    // An ease without an inner action cannot run, so create() returns null.
    EXPECT_EQ(EaseSineIn::create(nullptr), nullptr);
    // Reversing swaps the curve as well as the move, so that the way back mirrors the way there;
    // the rate, 3, is kept.
    auto* reversed = EaseIn::create(MoveBy::create(1, Point(10, 0)), 3)->reverse();
    ASSERT_NE(dynamic_cast<EaseOut*>(reversed), nullptr) << "the reverse of an ease-in eases out";
    EXPECT_FLOAT_EQ(static_cast<EaseOut*>(reversed)->getRate(), 3);
    EXPECT_EQ(EaseBackIn::create(MoveTo::create(1, Point()))->reverse(), nullptr) << "move-to has no reverse";
}

TEST_F(ActionTest, SpeedAndReverseTime)
{
    // The one-second move at speed 2 takes half a second.
    Speed* fast = Speed::create(MoveBy::create(1, Point(64, 0)), 2);
    node->runAction(fast);
    int steps = runToEnd();
    EXPECT_EQ(steps, 33) << "twice as fast: 32 steps of 1/64 s after the first";
    EXPECT_FLOAT_EQ(node->getPositionX(), 64);

    // At speed 0 the inner action gets no time, so the action stays running and can be sped up
    // later through the same pointer. At speed 4 it then moves on from 64 to 128.
    Speed* held = Speed::create(MoveBy::create(1, Point(64, 0)), 0);
    node->runAction(held);
    frames(10);
    EXPECT_FLOAT_EQ(node->getPositionX(), 64) << "speed 0 holds";
    held->setSpeed(4);
    runToEnd();
    EXPECT_FLOAT_EQ(node->getPositionX(), 128);
    EXPECT_EQ(Speed::create(MoveBy::create(1, Point()), -1), nullptr);

    // The node is put back to 0, so that the inner move runs from 0 to 64 and, played backwards,
    // from 64 to 0.
    node->setPosition(0, 0);
    node->runAction(ReverseTime::create(MoveTo::create(1, Point(64, 0))));
    frames(1);
    EXPECT_FLOAT_EQ(node->getPositionX(), 64) << "time runs backwards: the start shows the end";
    runToEnd();
    EXPECT_FLOAT_EQ(node->getPositionX(), 0);
}

TEST_F(ActionTest, FadesAndTintsCascadeThroughPlainNodes)
{
    Sprite* child = Sprite::create();
    node->addChild(child);
    node->runAction(FadeTo::create(0.5f, 51));
    runToEnd();
    EXPECT_EQ(node->getOpacity(), 51);
    EXPECT_EQ(child->getOpacity(), 255) << "the child's own opacity stays";
    EXPECT_EQ(child->getDisplayedOpacity(), 51) << "a plain node passes its opacity on";
    // The displayed value has to reach the vertex colours, since those are what is drawn.
    EXPECT_EQ(child->getQuad().tl.colors.a, 51);

    // The child's own colour is still white, so it displays the node's tint unchanged.
    node->runAction(TintTo::create(0.25f, 255, 0, 128));
    runToEnd();
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 0, 128));
    // TintBy works on the child's own colour: 255 - 55 = 200, 255 + 300 stops at 255, and blue
    // stays. The displayed colour is that times the parent's, divided by 255: 200 × 255 / 255 =
    // 200, 255 × 0 / 255 = 0 and 255 × 128 / 255 = 128.
    child->runAction(TintBy::create(0.25f, -55, 300, 0));
    // A quarter second is 16 steps plus the starting frame, so 20 leaves some to spare.
    frames(20);
    EXPECT_EQ(child->getColor(), Color3B(200, 255, 255)) << "components clamp";
    EXPECT_EQ(child->getDisplayedColor(), Color3B(200, 0, 128));

    // A sprite does not cascade unless told to.
    Sprite* grandchild = Sprite::create();
    child->addChild(grandchild);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255);
    // Switching the cascade on takes effect at once, without waiting for a frame.
    child->setCascadeOpacityEnabled(true);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 51);
    child->removeChild(grandchild);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255) << "out of the tree, its own values again";

    node->runAction(Sequence::createWithTwoActions(FadeOut::create(0.25f), FadeIn::create(0.25f)));
    // The 16 steps after the start are exactly the fade-out's quarter second, so this catches the
    // turning point between the two fades.
    frames(1 + 16);
    EXPECT_EQ(node->getOpacity(), 0);
    runToEnd();
    EXPECT_EQ(node->getOpacity(), 255);
}

TEST_F(ActionTest, VisibilityFlipsAndFollow)
{
    Sprite* sprite = Sprite::create();
    node->addChild(sprite);
    sprite->runAction(Sequence::create({ToggleVisibility::create(), FlipX::create(true), FlipY::create(true)}));
    runToEnd(100);
    frames(2);
    EXPECT_FALSE(sprite->isVisible());
    EXPECT_TRUE(sprite->isFlipX());
    EXPECT_TRUE(sprite->isFlipY());

    // The layer (node) keeps the followed child in the middle of the window, within the boundary.
    Node* hero = Node::create();
    node->addChild(hero);
    hero->setPosition(10, 10);
    Size win = Director::getInstance()->getWinSize();
    // Follow moves the node against the hero: the node's x is half the window's width minus the
    // hero's x.
    node->runAction(Follow::create(hero));
    frames(2);
    EXPECT_FLOAT_EQ(node->getPositionX(), win.width / 2 - 10);
    node->stopAllActions();
    // The boundary must be wider than the window, or there would be no range to move in between
    // its two edges.
    ASSERT_LT(win.width, 100);
    node->runAction(Follow::create(hero, Rect(0, 0, 1000, 1000)));
    frames(2);
    EXPECT_FLOAT_EQ(node->getPositionX(), win.width / 2 - 10) << "inside the boundary: centred";
    // Centring a hero at -50 would need x = width / 2 + 50, which would show space left of the
    // boundary, so x stops at 0.
    hero->setPosition(-50, 0);
    frames(1);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0) << "the boundary's left edge stays at the window's";
    // Centring at 5000 would go far past the other edge; x stops where the boundary's right side
    // meets the window's.
    hero->setPosition(5000, 0);
    frames(1);
    EXPECT_FLOAT_EQ(node->getPositionX(), -(1000 - win.width)) << "and its right edge";
    hero->removeFromParent();
    frames(1);
    EXPECT_EQ(node->numberOfRunningActions(), 0u) << "done when the followed node left the tree";
    EXPECT_EQ(Follow::create(nullptr), nullptr);
}

namespace {
// Builds an animation of one-unit frames, so it lasts frames × delay × loops seconds. The
// rectangles differ in x to keep the frames apart.
Animation* animationOf(int frames, float delay, unsigned loops)
{
    Array* list = Array::create();
    for (int i = 0; i < frames; ++i)
        list->addObject(AnimationFrame::create(SpriteFrame::create("frame.png", Rect(i, 0, 1, 1)), 1, nullptr));
    return Animation::create(list, delay, loops);
}
} // namespace

TEST_F(ActionTest, AnimateShowsEveryFrameOfEveryPassInOrder)
{
    Sprite* sprite = Sprite::create();
    node->addChild(sprite);
    // One pass is 4 × 1/16 = 0.25 s, and three make the 0.75 s checked below.
    Animate* animate = Animate::create(animationOf(4, 1.0f / 16, 3)); // 4 frames of 4 steps, 3 passes
    ASSERT_NE(animate, nullptr);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.75f);
    std::vector<int> shown;
    animate->setFrameObserver([&](int index) { shown.push_back(index); });
    sprite->runAction(animate);
    // The action runs on the sprite, which runToEnd() does not watch; the limit of 100 ends the
    // loop if the action does not finish.
    for (int i = 0; i < 100 && sprite->numberOfRunningActions() > 0; ++i)
        frames(1);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));

    // A step that skips frames still shows each of them: 0.3 s ends the first pass and starts the
    // second; the end finishes the second and shows the whole last one, ending on its last frame
    // (no extra first frame at the end).
    shown.clear();
    // The finished action is run again, so its frame and pass counters have to start over.
    sprite->runAction(animate);
    frames(1);
    // 0.3 s is one pass of 0.25 s plus 0.05 s, still within the first 1/16 s frame of the second
    // pass. Frame 0 was shown at the start, so 1, 2, 3 and the new 0 are added.
    frames(1, 0.3f);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0}));
    // This step overshoots the 0.75 s; the time is held to the end, so the passes stop at three.
    frames(1, 1.0f);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(sprite->numberOfRunningActions(), 0u);

    EXPECT_EQ(Animate::create(nullptr), nullptr);
    EXPECT_EQ(Animate::create(Animation::create()), nullptr) << "no frames";
    EXPECT_EQ(Animate::create(animationOf(2, 0, 1)), nullptr) << "no time";
    // reverse() is declared to return an interval action, so the cast below is needed to reach the
    // frame observer. The three passes are kept, and with them the 0.75 s.
    ActionInterval* reversed = animate->reverse();
    ASSERT_NE(reversed, nullptr);
    shown.clear();
    static_cast<Animate*>(reversed)->setFrameObserver([&](int index) { shown.push_back(index); });
    EXPECT_FLOAT_EQ(reversed->getDuration(), 0.75f);
}

TEST(ProgressTimerGeometry, BarAndRadialCoverThePercentage)
{
    // There is no fixture here to drain the frame pool; this pool releases the autoreleased
    // objects when the test ends.
    AutoreleasePool pool;
    Sprite* sprite = Sprite::create();
    sprite->setTextureRect(Rect(0, 0, 100, 50));
    ProgressTimer* timer = ProgressTimer::create(sprite);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getContentSize(), Size(100, 50));
    EXPECT_TRUE(timer->getQuads().empty()) << "0 % draws nothing";

    // A horizontal bar from the left: 40 % is the left 40 of 100 points.
    timer->setType(kProgressTimerTypeBar);
    // The midpoint's x of 0 fixes the bar's left edge, and the change rate (1, 0) lets only the
    // width vary, so the height stays at the full 50.
    timer->setMidpoint(Point(0, 0.5f));
    timer->setBarChangeRate(Point(1, 0));
    timer->setPercentage(40);
    ASSERT_EQ(timer->getQuads().size(), 1u);
    const V3F_C4B_T2F_Quad& bar = timer->getQuads()[0];
    EXPECT_NEAR(bar.bl.vertices.x, 0, 1e-4);
    EXPECT_NEAR(bar.br.vertices.x, 40, 1e-4);
    EXPECT_NEAR(bar.tl.vertices.y, 50, 1e-4);
    timer->setReverseDirection(true);
    // The quad is fetched afresh, because changing the timer may rebuild the list that `bar`
    // refers into.
    EXPECT_NEAR(timer->getQuads()[0].bl.vertices.x, 60, 1e-4) << "reversed: grows from the right";

    // Radial: a quarter sweeps from twelve o'clock to three around the middle.
    timer->setType(kProgressTimerTypeRadial);
    timer->setReverseDirection(false);
    timer->setMidpoint(Point(0.5f, 0.5f));
    timer->setPercentage(25);
    // Half the cross product of two sides is a triangle's area, so the sum measures the sweep
    // however it is divided into triangles. A quarter of 100 × 50 is 1250.
    float area = 0;
    for (const V3F_C4B_T2F_Quad& q : timer->getQuads()) {
        // each quad is a triangle tl, bl, tr
        area += std::fabs((q.bl.vertices.x - q.tl.vertices.x) * (q.tr.vertices.y - q.tl.vertices.y) -
                          (q.tr.vertices.x - q.tl.vertices.x) * (q.bl.vertices.y - q.tl.vertices.y)) / 2;
        EXPECT_GE(q.tr.vertices.x, 50 - 1e-3) << "a clockwise quarter stays right of the middle";
    }
    EXPECT_NEAR(area, 100 * 50 / 4.0f, 0.5f);
    // 62.5 % is 225°, which ends exactly in the bottom left corner when the angle is taken on the
    // sprite scaled to a unit square: the right half's 2500 plus a triangle of 625 make 3125.
    // Taken on the real 2:1 rectangle, the sweep would end at x = 25 and cover only 2812.5.
    timer->setPercentage(62.5f);
    area = 0;
    for (const V3F_C4B_T2F_Quad& q : timer->getQuads())
        area += std::fabs((q.bl.vertices.x - q.tl.vertices.x) * (q.tr.vertices.y - q.tl.vertices.y) -
                          (q.tr.vertices.x - q.tl.vertices.x) * (q.bl.vertices.y - q.tl.vertices.y)) / 2;
    EXPECT_NEAR(area, 100 * 50 * 0.625f, 0.5f) << "62.5 % of a rectangle around its middle";
    timer->setPercentage(1000);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 100);
    EXPECT_EQ(timer->getQuads().size(), 1u) << "full: the sprite's quad";
    // NaN fails every ordered comparison, so a plain clamp to 0 and 100 may let it through; it has
    // to come out as 0.
    timer->setPercentage(NAN);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 0);
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
}
