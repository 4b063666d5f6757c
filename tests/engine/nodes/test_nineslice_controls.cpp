// Nine-slice sprites on the real context (corners exact at three times the size, no seams, the
// centre stretched or repeated) and the colour utilities of the controls.
#include "engine/base/AutoreleasePool.h"
#include "engine/ui/ControlUtils.h"
#include "engine/ui/NineSliceSprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"

#include <cmath>

using namespace quarnel_test;
using namespace engine;

namespace {

const Rgba kClear{0, 0, 0, 0};
const Rgba kTL{255, 0, 0, 255}, kTR{0, 255, 0, 255}, kBL{0, 0, 255, 255}, kBR{255, 255, 0, 255};
const Rgba kMid{128, 128, 128, 255};

// 9 x 9: a distinct 3 x 3 colour in each corner, grey elsewhere (top row first).
std::vector<uint8_t> cornerPicture()
{
    std::vector<uint8_t> px;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            Rgba c = kMid;
            if (y < 3 && x < 3)
                c = kTL;
            else if (y < 3 && x >= 6)
                c = kTR;
            else if (y >= 6 && x < 3)
                c = kBL;
            else if (y >= 6 && x >= 6)
                c = kBR;
            px.insert(px.end(), {c.r, c.g, c.b, c.a});
        }
    return px;
}

} // namespace

class NineSliceDrawing : public GLTest {
protected:
    AutoreleasePool pool;
};

TEST_F(NineSliceDrawing, ThreeTimesTheSizeKeepsCornersExactAndShowsNoSeam)
{
    Texture2D* texture = textureOf(cornerPicture(), 9, 9);
    texture->setAntiAliasTexParameters(); // linear filtering: what seams would come from
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 9, 9));
    for (bool fromFrame : {true, false}) {
        NineSliceSprite* sprite = fromFrame ? NineSliceSprite::createWithSpriteFrame(frame, Rect(3, 3, 3, 3))
                                            : NineSliceSprite::createWithSpriteFrame(frame); // middle third
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getOriginalSize(), Size(9, 9));
        sprite->setPreferredSize(Size(27, 27));
        EXPECT_EQ(sprite->getContentSize(), Size(27, 27));
        sprite->setAnchorPoint(Point(0, 0));
        sprite->setPosition(10, 10);
        Readback r;
        renderInto(r, 64, kClear, [&] { sprite->visit(); });
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) {
                EXPECT_TRUE(same(r.at(10 + dx, 10 + dy), kBL, 0)) << str(r.at(10 + dx, 10 + dy));
                EXPECT_TRUE(same(r.at(34 + dx, 10 + dy), kBR, 0)) << str(r.at(34 + dx, 10 + dy));
                EXPECT_TRUE(same(r.at(10 + dx, 34 + dy), kTL, 0)) << str(r.at(10 + dx, 34 + dy));
                EXPECT_TRUE(same(r.at(34 + dx, 34 + dy), kTR, 0)) << str(r.at(34 + dx, 34 + dy));
            }
        // Every pixel of the box is drawn opaque (no gap where parts meet), nothing outside.
        int holes = 0;
        for (int y = 10; y < 37; ++y)
            for (int x = 10; x < 37; ++x)
                holes += r.at(x, y).a != 255;
        EXPECT_EQ(holes, 0);
        EXPECT_EQ(r.at(9, 20).a, 0);
        EXPECT_EQ(r.at(37, 20).a, 0);
        EXPECT_EQ(r.at(20, 37).a, 0);
        // The middle of the stretched centre is the centre's colour.
        EXPECT_TRUE(same(r.at(23, 23), kMid, 0)) << str(r.at(23, 23));
    }
}

TEST_F(NineSliceDrawing, TintsSmallSizesAndRepeatsTheCentre)
{
    Texture2D* texture = textureOf(cornerPicture(), 9, 9);
    NineSliceSprite* sprite = NineSliceSprite::createWithSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 9, 9)),
                                                                     Rect(3, 3, 3, 3));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->quadCount(), 9u);
    sprite->setCentreRepeate(true);
    sprite->setPreferredSize(Size(15, 15)); // a 9 x 9 centre: three by three tiles of 3
    EXPECT_EQ(sprite->quadCount(), 8u + 9u);
    sprite->setCentreRepeate(false);
    // Smaller than its caps: the caps shrink, nothing is drawn inverted.
    sprite->setPreferredSize(Size(4, 4));
    EXPECT_EQ(sprite->getContentSize(), Size(4, 4));
    sprite->setColor(Color3B(255, 0, 0));
    sprite->setOpacity(128);
    sprite->setAnchorPoint(Point(0, 0));
    sprite->setPosition(5, 5);
    Readback r;
    renderInto(r, 32, kClear, [&] { sprite->visit(); });
    Rgba c = r.at(5, 5); // the blue corner tinted red: nothing left but a half-transparent dark
    EXPECT_NEAR(c.a, 128, 2);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(r.at(10, 10).a, 0);
    // Zero and missing pictures give no sprite.
    EXPECT_EQ(NineSliceSprite::create("/nonexistent.png"), nullptr);
    EXPECT_EQ(NineSliceSprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_NE(NineSliceSprite::create(), nullptr);
}

TEST(ControlUtils, HsvAndRgbRoundTrip)
{
    struct Case {
        RGBA rgb;
        double h, s, v;
    };
    const Case cases[] = {
        {{1, 0, 0, 1}, 0, 1, 1},     {{0, 1, 0, 1}, 120, 1, 1}, {{0, 0, 1, 1}, 240, 1, 1},
        {{1, 1, 0, 1}, 60, 1, 1},    {{0.5, 0.5, 0.5, 1}, 0, 0, 0.5}, {{0, 0, 0, 1}, 0, 0, 0},
        {{1, 0, 0.5, 1}, 330, 1, 1},
    };
    for (const Case& c : cases) {
        HSV hsv = ControlUtils::HSVfromRGB(c.rgb);
        EXPECT_NEAR(hsv.h, c.h, 1e-9);
        EXPECT_NEAR(hsv.s, c.s, 1e-9);
        EXPECT_NEAR(hsv.v, c.v, 1e-9);
        RGBA back = ControlUtils::RGBfromHSV(hsv);
        EXPECT_NEAR(back.r, c.rgb.r, 1e-9);
        EXPECT_NEAR(back.g, c.rgb.g, 1e-9);
        EXPECT_NEAR(back.b, c.rgb.b, 1e-9);
    }
    HSV wrapped;
    wrapped.h = 480; // = 120
    wrapped.s = 1;
    wrapped.v = 1;
    EXPECT_NEAR(ControlUtils::RGBfromHSV(wrapped).g, 1, 1e-9);
    Rect u = ControlUtils::RectUnion(Rect(0, 0, 10, 10), Rect(5, -5, 10, 10));
    EXPECT_EQ(u, Rect(0, -5, 15, 15));
}
