// The last frame of examples/animation as the player wrote it (the example/animation test runs
// first): the progress bar is full from end to end, and the hero that jumped walks on (its walking
// colours, not the jump's), over the example's background.
#include "engine/render/Image.h"
#include "tests/support/ScreenshotPixels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using quarnel_test::expectNear;
using quarnel_test::pixel;

TEST(AnimationExample, LastFrameShowsAFullBarAndTheJumperWalking)
{
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageFile(QUARNEL_SCREENSHOT)) << QUARNEL_SCREENSHOT;
    ASSERT_EQ(image->getWidth(), 960);
    ASSERT_EQ(image->getHeight(), 640);
    expectNear(pixel(*image, 420, 576), {85, 200, 90}, "the bar's left end (bar.png's first column is green)");
    expectNear(pixel(*image, 540, 576), {245, 200, 90}, "the bar's right end: filled to 100 %");
    expectNear(pixel(*image, 480, 600), {30, 34, 48}, "background above the bar");
    expectNear(pixel(*image, 480, 447), {230, 90, 60}, "the jumper's body in the walk colours");
    image->release();
}
