// Nested scissor clipping on the real context: each level clips to its rectangle inside the one
// around it, and popping gives the outer one back.
#include "engine/render/ScissorStack.h"
#include "tests/support/GLTestContext.h"

#include <GLES2/gl2.h>
#include <limits>

namespace {

using ScissorTest = quarnel_test::GLTest;

unsigned char redAt(int x, int y)
{
    unsigned char pixel[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0];
}

void clearRed(float red)
{
    glClearColor(red, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

TEST_F(ScissorTest, LevelsClipToTheirIntersectionAndPopRestores)
{
    namespace scissor = engine::scissor;
    clearRed(0);
    scissor::push(engine::Rect(10, 10, 40, 40));
    clearRed(100 / 255.0f);
    scissor::push(engine::Rect(30, 30, 40, 40)); // reaches outside the first: clipped to 30..50
    EXPECT_EQ(scissor::current().size.width, 20);
    clearRed(200 / 255.0f);
    scissor::pop();
    EXPECT_EQ(scissor::current().size.width, 40);
    scissor::pop();
    EXPECT_FALSE(scissor::active());
    scissor::pop(); // one pop too many is harmless

    struct Case {
        int x, y;
        unsigned char red;
    };
    const Case cases[] = {
        {5, 5, 0}, {15, 15, 100}, {35, 35, 200}, {49, 49, 200}, {55, 55, 0}, {45, 55, 0}, {25, 45, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redAt(c.x, c.y), c.red) << c.x << "," << c.y;

    // A level with no area inside its enclosing one clips everything.
    scissor::push(engine::Rect(0, 0, 10, 10));
    scissor::push(engine::Rect(50, 50, 10, 10));
    clearRed(1);
    scissor::reset();
    EXPECT_EQ(redAt(5, 5), 0);
    EXPECT_EQ(redAt(55, 55), 0);
}

TEST_F(ScissorTest, HugeAndNonFiniteRectanglesReachGlInRange)
{
    // Converting these to GL's integers was undefined; each must clip as its sane counterpart does.
    namespace scissor = engine::scissor;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        engine::Rect rect;
        bool showsAll; // whether the whole surface stays visible through it
    };
    const Case cases[] = {
        {engine::Rect(0, 0, 1e30f, 1e30f), true},
        {engine::Rect(-1e30f, -1e30f, inf, inf), true},
        {engine::Rect(-inf, 0, 100, 100), false},
        {engine::Rect(0, 0, nan, 100), false},
        {engine::Rect(nan, nan, 10, 10), false},
        {engine::Rect(1e30f, 1e30f, 10, 10), false},
    };
    for (const Case& c : cases) {
        clearRed(0);
        scissor::push(c.rect);
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_GE(box[2], 0);
        EXPECT_GE(box[3], 0);
        clearRed(1);
        scissor::reset();
        EXPECT_EQ(redAt(5, 5) == 255, c.showsAll) << c.rect.origin.x << " " << c.rect.size.width;
    }
}

} // namespace
