// The GL scissor box that setScissorInPoints leaves, read back in pixels.
#include "engine/platform/Director.h"
#include "scene/NodeHelpers.h"
#include "tests/support/GLTestContext.h"

namespace {

using ScissorPointsTest = quarnel_test::GLTest;

// Sets a content scale, calls the helper with a box in points and reads the GL state back: at
// scale 2 the box 10, 20, 30, 40 must become 20, 40, 60, 80.
TEST_F(ScissorPointsTest, BoxInPixelsAndTheTestLeftOff)
{
    engine::Director* director = engine::Director::getInstance();
    struct Case {
        float scale;
        int x, y, w, h;
        GLint box[4];
    };
    const Case cases[] = {
        {1, 10, 20, 30, 40, {10, 20, 30, 40}},
        {2, 10, 20, 30, 40, {20, 40, 60, 80}},
        {2, 0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        director->setContentScaleFactor(c.scale);
        // Switched on first, so that finding it off afterwards is the helper's doing.
        glEnable(GL_SCISSOR_TEST);
        setScissorInPoints(c.x, c.y, c.w, c.h);
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(box[i], c.box[i]) << "scale " << c.scale << " element " << i;
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    }
    // The director is shared, so later tests would inherit the scale.
    director->setContentScaleFactor(1);
}

} // namespace
