// Draw nodes, clipping by rectangle (scissor) and by stencil, and gradient layers, read back in
// pixels from the real headless surface (which has a stencil buffer).
#include "engine/base/AutoreleasePool.h"
#include "engine/effects/ClippingNode.h"
#include "engine/effects/ClippingRectangleNode.h"
#include "engine/effects/DrawNode.h"
#include "engine/nodes/LayerColor.h"
#include "engine/effects/LayerGradient.h"
#include "engine/effects/MotionStreak.h"
#include "engine/effects/TransitionScene.h"
#include "engine/platform/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/QuadBatcher.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"

#include <GLES2/gl2.h>

#include <functional>

namespace {

using namespace quarnel_test;
using engine::Color4B;
using engine::Color4F;
using engine::Point;
using engine::Rect;

class DrawingTest : public GLTest {
protected:
    engine::AutoreleasePool pool;

    // Clears the surface to black, visits `node` and reads the surface back.
    void render(engine::Node* node)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit();
        engine::QuadBatcher::getInstance().flush();
        pixels_.assign(kSurfaceWidth * kSurfaceHeight * 4, 0);
        glReadPixels(0, 0, kSurfaceWidth, kSurfaceHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    }
    Rgba at(int x, int y) const
    {
        const uint8_t* p = &pixels_[4 * (y * kSurfaceWidth + x)];
        return {p[0], p[1], p[2], p[3]};
    }
    bool red(int x, int y) const { return at(x, y).r > 200 && at(x, y).g < 50; }
    static engine::LayerColor* redLayer()
    {
        return engine::LayerColor::create(Color4B(255, 0, 0, 255), kSurfaceWidth, kSurfaceHeight);
    }

    std::vector<uint8_t> pixels_;
};

TEST_F(DrawingTest, DrawNodeShapesInOneCall)
{
    engine::DrawNode* node = engine::DrawNode::create();
    const Color4F redColour(1, 0, 0, 1), greenColour(0, 1, 0, 1), blueColour(0, 0, 1, 1);
    node->drawDot(Point(16, 16), 8, redColour);
    node->drawSegment(Point(40, 10), Point(80, 10), 3, greenColour);
    std::vector<Point> square = {Point(90, 40), Point(120, 40), Point(120, 80), Point(90, 80)};
    node->drawPolygon(square, blueColour, 2, redColour);
    engine::DrawNode::resetDrawCalls();
    render(node);
    EXPECT_EQ(engine::DrawNode::drawCallsSinceReset(), 1u);

    struct Case {
        int x, y;
        Rgba colour;
    };
    const Case cases[] = {
        {16, 16, {255, 0, 0, 255}}, {16, 22, {255, 0, 0, 255}}, {16, 26, {0, 0, 0, 255}}, // dot of radius 8
        {60, 10, {0, 255, 0, 255}}, {60, 12, {0, 255, 0, 255}}, {60, 15, {0, 0, 0, 255}}, // segment 3 each side
        {80, 10, {0, 255, 0, 255}},                                                           // its round end
        {105, 60, {0, 0, 255, 255}}, {90, 60, {255, 0, 0, 255}}, {105, 81, {255, 0, 0, 255}}, // fill, outline
        {105, 85, {0, 0, 0, 255}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(same(at(c.x, c.y), c.colour)) << c.x << "," << c.y << " " << str(at(c.x, c.y));

    // The node's opacity and colour tint everything; clear forgets it all.
    node->setOpacity(0);
    render(node);
    EXPECT_TRUE(same(at(16, 16), {0, 0, 0, 255}));
    node->setOpacity(255);
    node->clear();
    EXPECT_EQ(node->triangleCount(), 0u);
}

// Records the scissor box in force when it draws.
struct ScissorProbe : engine::Node {
    GLint box[4] = {-1, -1, -1, -1};
    GLboolean enabled = GL_FALSE;
    void draw() override
    {
        enabled = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_SCISSOR_BOX, box);
    }
};

TEST_F(DrawingTest, RectangleClippingNests)
{
    engine::ClippingRectangleNode* outer = engine::ClippingRectangleNode::create(Rect(0, 0, 60, 60));
    outer->setPosition(10, 10);
    engine::ClippingRectangleNode* inner = engine::ClippingRectangleNode::create(Rect(0, 0, 60, 30));
    inner->setPosition(30, 20); // reaches past the outer one: 40..70 x 30..60 in the surface, cut to 40..70 x 30..60
    outer->addChild(inner);
    inner->addChild(redLayer());
    auto* probe = new ScissorProbe();
    inner->addChild(probe);
    probe->release();

    render(outer);
    EXPECT_TRUE(probe->enabled);
    // In pixels: x 40..70 (outer ends at 70), y 30..60.
    EXPECT_EQ(probe->box[0], 40);
    EXPECT_EQ(probe->box[1], 30);
    EXPECT_EQ(probe->box[2], 30);
    EXPECT_EQ(probe->box[3], 30);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)); // popped after the visit
    EXPECT_TRUE(red(45, 35));
    EXPECT_TRUE(red(69, 59));
    EXPECT_FALSE(red(71, 35));  // outside the outer rectangle
    EXPECT_FALSE(red(45, 29));  // below the inner one
    EXPECT_FALSE(red(20, 20));  // inside the outer one only

    // Disabled, the node draws its children unclipped.
    inner->setClippingEnabled(false);
    outer->setClippingEnabled(false);
    render(outer);
    EXPECT_TRUE(red(100, 90));
    EXPECT_TRUE(red(45, 35));
}

TEST_F(DrawingTest, StencilClippingByAnyNode)
{
    auto squareStencil = [] {
        engine::DrawNode* stencil = engine::DrawNode::create();
        std::vector<Point> square = {Point(20, 20), Point(60, 20), Point(60, 60), Point(20, 60)};
        stencil->drawPolygon(square, Color4F(1, 1, 1, 1), 0, Color4F());
        return stencil;
    };
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "plain");
        engine::ClippingNode* clip = engine::ClippingNode::create(squareStencil());
        clip->setInverted(inverted);
        clip->addChild(redLayer());
        render(clip);
        EXPECT_EQ(red(40, 40), !inverted);
        EXPECT_EQ(red(21, 59), !inverted);
        EXPECT_EQ(red(10, 40), inverted);
        EXPECT_EQ(red(70, 70), inverted);
        EXPECT_FALSE(at(40, 40).r == 255 && at(40, 40).g == 255); // the stencil itself is never drawn
    }

    // Nested: the intersection of both stencils.
    engine::ClippingNode* outer = engine::ClippingNode::create(squareStencil());
    engine::DrawNode* band = engine::DrawNode::create();
    std::vector<Point> rect = {Point(0, 30), Point(128, 30), Point(128, 40), Point(0, 40)};
    band->drawPolygon(rect, Color4F(1, 1, 1, 1), 0, Color4F());
    engine::ClippingNode* inner = engine::ClippingNode::create(band);
    inner->addChild(redLayer());
    outer->addChild(inner);
    outer->addChild(engine::DrawNode::create()); // a sibling after the inner node sees the outer clip again
    render(outer);
    EXPECT_TRUE(red(40, 35));
    EXPECT_FALSE(red(40, 45));
    EXPECT_FALSE(red(80, 35));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));

    // No stencil: nothing inside, so only an inverted node shows its children.
    engine::ClippingNode* empty = engine::ClippingNode::create();
    empty->addChild(redLayer());
    render(empty);
    EXPECT_FALSE(red(40, 40));
    empty->setInverted(true);
    render(empty);
    EXPECT_TRUE(red(40, 40));
}

TEST_F(DrawingTest, StencilAlphaThreshold)
{
    // A 32x32 sprite whose left half is transparent.
    std::vector<uint8_t> rgba = quadrants(32, 32, {0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 0},
                                          {255, 255, 255, 255});
    for (float threshold : {1.0f, 0.5f}) {
        SCOPED_TRACE(threshold);
        engine::Sprite* sprite = engine::Sprite::createWithTexture(textureOf(rgba, 32, 32));
        sprite->setPosition(40, 40); // covers 24..56
        engine::ClippingNode* clip = engine::ClippingNode::create(sprite);
        clip->setAlphaThreshold(threshold);
        clip->addChild(redLayer());
        render(clip);
        EXPECT_TRUE(red(50, 40));                  // opaque half
        EXPECT_EQ(red(30, 40), threshold >= 1);     // transparent half counts only without the test
        EXPECT_FALSE(red(60, 40));
        EXPECT_EQ(sprite->getShaderProgram(), sprite->getTexture()->getShaderProgram()); // put back
    }
}

TEST_F(DrawingTest, GradientLayerCorners)
{
    engine::LayerGradient* layer = engine::LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    layer->changeWidthAndHeight(kSurfaceWidth, kSurfaceHeight);
    render(layer);
    // Default direction: from the top (start) down to the bottom (end).
    EXPECT_TRUE(same(at(5, kSurfaceHeight - 1), {255, 0, 0, 255}, 6)) << str(at(5, kSurfaceHeight - 1));
    EXPECT_TRUE(same(at(5, 0), {0, 0, 255, 255}, 6)) << str(at(5, 0));
    EXPECT_TRUE(same(at(64, 48), {128, 0, 128, 255}, 6)) << str(at(64, 48));

    // Left to right, with the end half transparent.
    layer->setVector(Point(1, 0));
    layer->setEndOpacity(0);
    render(layer);
    EXPECT_TRUE(same(at(0, 48), {255, 0, 0, 255}, 6)) << str(at(0, 48));
    EXPECT_TRUE(at(kSurfaceWidth - 1, 48).b < 10) << str(at(kSurfaceWidth - 1, 48));

    // A diagonal from the bottom left reaches both colours at the corners.
    layer->setEndOpacity(255);
    layer->setVector(Point(1, 1));
    render(layer);
    EXPECT_TRUE(same(at(0, 0), {255, 0, 0, 255}, 8)) << str(at(0, 0));
    EXPECT_TRUE(same(at(kSurfaceWidth - 1, kSurfaceHeight - 1), {0, 0, 255, 255}, 8));
    // Not compressed, a vertical gradient runs at a diagonal's rate: the top falls short of the
    // start colour (0.5 - 1 / (2 sqrt 2) of the way towards the end).
    layer->setVector(Point(0, -1));
    layer->setCompressedInterpolation(false);
    render(layer);
    EXPECT_NEAR(at(5, kSurfaceHeight - 1).r, 218, 6);
}

TEST_F(DrawingTest, MotionStreakFollowsAndFades)
{
    EXPECT_EQ(engine::MotionStreak::create(0, 1, 8, engine::Color3B(255, 0, 0), static_cast<engine::Texture2D*>(nullptr)),
              nullptr);
    engine::MotionStreak* streak =
        engine::MotionStreak::create(1.0f, 5, 8, engine::Color3B(255, 0, 0), static_cast<engine::Texture2D*>(nullptr));
    ASSERT_NE(streak, nullptr);
    engine::Node* parent = engine::Node::create();
    parent->addChild(streak);
    // Moves of 10 points are taken; a move of 2 is below the minimum segment.
    for (int i = 0; i <= 10; ++i) {
        streak->setPosition(10.0f + 10 * i, 48);
        streak->update(0.05f);
    }
    EXPECT_EQ(streak->pointCount(), 11u);
    streak->setPosition(112, 48);
    streak->update(0);
    EXPECT_EQ(streak->pointCount(), 11u);
    streak->setScale(3); // the ribbon lies in the parent's space
    render(parent);
    EXPECT_TRUE(at(60, 48).r > 100) << str(at(60, 48));   // on the path, half faded at most
    EXPECT_TRUE(at(100, 51).r > 100) << str(at(100, 51)); // within the stroke
    EXPECT_TRUE(at(60, 56).r < 10) << str(at(60, 56));    // beyond it
    // The oldest points fade first.
    EXPECT_GT(at(100, 48).r, at(20, 48).r);

    streak->update(1.0f); // everything older than a second is gone: only the newest point is left
    EXPECT_LE(streak->pointCount(), 1u);
    render(parent);
    EXPECT_TRUE(at(60, 48).r < 10);
}

// Transitions drawn by the director, frame by frame: what the surface shows half way and at the end.
TEST_F(DrawingTest, TransitionsHalfWayAndAtTheEnd)
{
    engine::Director* director = engine::Director::getInstance();
    director->setFixedDeltaTime(0.1f);
    director->startAnimation();
    auto sceneOf = [](Color4B colour) {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create(colour, kSurfaceWidth, kSurfaceHeight));
        return scene;
    };
    auto readSurface = [this] {
        pixels_.assign(kSurfaceWidth * kSurfaceHeight * 4, 0);
        glReadPixels(0, 0, kSurfaceWidth, kSurfaceHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    };
    struct Case {
        const char* name;
        std::function<engine::TransitionScene*(engine::Scene*)> make;
        // Colours half way at the left and the right edge.
        Rgba left, right;
    };
    const Case cases[] = {
        {"fade", [](engine::Scene* s) { return engine::TransitionFade::create(1, s); }, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"cross-fade", [](engine::Scene* s) { return engine::TransitionCrossFade::create(1, s); }, {127, 0, 128, 255},
         {127, 0, 128, 255}},
        {"move-in from the right",
         [](engine::Scene* s) { return engine::TransitionMoveIn::create(1, s, engine::kTransitionFromRight); },
         {255, 0, 0, 255}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        director->replaceScene(sceneOf(Color4B(255, 0, 0, 255)));
        director->mainLoop();
        engine::Scene* blue = sceneOf(Color4B(0, 0, 255, 255));
        engine::TransitionScene* transition = c.make(blue);
        ASSERT_NE(transition, nullptr);
        director->replaceScene(transition);
        for (int i = 0; i < 6; ++i) // the transition starts in the first frame, then 0.5 s pass
            director->mainLoop();
        EXPECT_EQ(director->getRunningScene(), transition);
        EXPECT_NEAR(transition->progress(), 0.5f, 1e-4);
        readSurface();
        EXPECT_TRUE(same(at(2, 48), c.left, 4)) << str(at(2, 48));
        EXPECT_TRUE(same(at(kSurfaceWidth - 3, 48), c.right, 4)) << str(at(kSurfaceWidth - 3, 48));
        for (int i = 0; i < 7; ++i)
            director->mainLoop();
        EXPECT_EQ(director->getRunningScene(), blue);
        readSurface();
        EXPECT_TRUE(same(at(2, 48), {0, 0, 255, 255})) << str(at(2, 48));
    }
    director->stopAnimation();
    director->setFixedDeltaTime(0);
}

} // namespace
