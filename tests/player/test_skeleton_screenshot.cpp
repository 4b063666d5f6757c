// The last frame of examples/skeleton as the player wrote it (the example/skeleton test runs
// first): the hero's body from the XML skeleton, the robots of the batch node in their rows, and
// the background between them.
#include "engine/render/Image.h"
#include "tests/support/ScreenshotPixels.h"

#include <gtest/gtest.h>

using quarnel_test::expectNear;
using quarnel_test::pixel;

TEST(SkeletonExample, LastFrameShowsTheHeroAndTheBatchedRobots)
{
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageFile(QUARNEL_SCREENSHOT)) << QUARNEL_SCREENSHOT;
    ASSERT_EQ(image->getWidth(), 960);
    ASSERT_EQ(image->getHeight(), 640);
    expectNear(pixel(*image, 270, 270), {220, 80, 60}, "the hero's body (scaled 3, above its bone)");
    expectNear(pixel(*image, 270, 221), {250, 200, 90}, "the stripe at the top of the hero's body (lifted by the walk)");
    for (int row = 0; row < 5; ++row) {
        int y = 640 - (40 + 50 * row) - 6;
        expectNear(pixel(*image, 52, y), {150, 150, 160}, "a robot of the batch node, first column");
        expectNear(pixel(*image, 52 + 9 * 90, y), {150, 150, 160}, "a robot of the batch node, last column");
    }
    expectNear(pixel(*image, 480, 100), {28, 32, 44}, "the background");
    image->release();
}
