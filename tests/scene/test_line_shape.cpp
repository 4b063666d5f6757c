// The polyline node: its point queue, and the segments it draws with the offset and the scale.
#include "engine/base/AutoreleasePool.h"
#include "engine/render/DrawPrimitives.h"
#include "scene/XLineShape.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"

namespace {

using namespace quarnel_test;

using LineShapeTest = GLTest;

TEST_F(LineShapeTest, QueueOfPoints)
{
    XLineShape* line = XLineShape::create();
    EXPECT_EQ(line->retainCount(), 1u); // the creator's reference, not autoreleased
    line->popPoint();                   // an empty line stays empty
    EXPECT_EQ(line->pointCount(), 0u);
    line->pushPoint(1, 1);
    line->pushPoint(2, 2);
    line->pushPoint(3, 3);
    line->popPoint();
    ASSERT_EQ(line->pointCount(), 2u);
    EXPECT_EQ(line->pointAt(0), std::make_pair(2.0f, 2.0f));
    EXPECT_EQ(line->pointAt(1), std::make_pair(3.0f, 3.0f));
    line->release();
}

TEST_F(LineShapeTest, DrawsSegmentsWithOffsetAndScale)
{
    engine::AutoreleasePool pool;
    XLineShape* line = XLineShape::create();
    engine::drawColor4B(255, 255, 255, 255);
    engine::drawLineWidth(1);

    auto lit = [](const Readback& r, int x, int y) { return r.at(x, y).r > 128; };
    auto anyLit = [&](const Readback& r) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (lit(r, x, y))
                    return true;
        return false;
    };

    // 0 and 1 points draw nothing.
    for (int points = 0; points < 2; ++points) {
        Readback r;
        renderInto(r, 32, {0, 0, 0, 255}, [&] { line->visit(); });
        EXPECT_FALSE(anyLit(r)) << points << " points";
        line->pushPoint(3, 3);
    }
    line->popPoint();
    line->popPoint();

    // (0, 0), (10, 10), (20, 0) with offset 5 and scale 2: (5, 0)-(15, 20)-(25, 0).
    line->pushPoint(0, 0);
    line->pushPoint(10, 10);
    line->pushPoint(20, 0);
    line->setOffsetX(5);
    line->setScaleY(2);
    Readback r;
    renderInto(r, 32, {0, 0, 0, 255}, [&] { line->visit(); });
    // Points on the two segments are lit (a one-pixel line may fall on either neighbour).
    auto near = [&](int x, int y) { return lit(r, x, y) || lit(r, x - 1, y) || lit(r, x + 1, y); };
    EXPECT_TRUE(near(10, 10));
    EXPECT_TRUE(near(20, 10));
    EXPECT_TRUE(near(15, 19));
    // Off the segments: where the unscaled, unshifted line would be, and the inside of the peak.
    EXPECT_FALSE(lit(r, 5, 5));
    EXPECT_FALSE(lit(r, 15, 8));
    EXPECT_FALSE(lit(r, 28, 10));
    line->release();
}

} // namespace
