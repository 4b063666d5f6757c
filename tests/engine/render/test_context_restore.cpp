// Textures the texture cache does not hold come back with their pixels on a re-created context:
// those made of data or of an image keep what they were made of, render targets the pixels read
// back when the game went to the background; labels drawn from cached pictures render them again.
#include "engine/base/AutoreleasePool.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/GLResources.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/text/LabelCache.h"
#include "engine/text/LabelTTF.h"
#include "engine/render/TextureCache.h"
#include "image/decodeImageData.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"
#include "tests/support/Encodings.h"

#include <zlib.h>

using namespace quarnel_test;
using namespace engine;

namespace {

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255},
    kMagenta{255, 0, 255, 255}, kNone{0, 0, 0, 0};

} // namespace

class ContextRestore : public GLTest {
protected:
    void TearDown() override
    {
        TextureCache::getInstance()->removeAllTextures();
        // Back to the test process's context, reloaded, for the other tests.
        second_.reset();
        ASSERT_TRUE(glContext()->makeCurrent());
        reloadGLResources();
    }
    // A second context stands for the one a host makes after losing the first.
    void loseContext()
    {
        second_ = EglContext::createHeadless(kSurfaceWidth, kSurfaceHeight);
        ASSERT_NE(second_, nullptr);
        reloadGLResources();
    }
    std::unique_ptr<EglContext> second_;
    AutoreleasePool pool;
};

TEST_F(ContextRestore, TexturesOutsideTheCacheKeepTheirPixels)
{
    // decodeImageData, an image made into a texture without a key, raw RGB565 data, and a file
    // texture that the cache let go of while a sprite still shows it.
    Texture2D* decoded = decodeImageData(quarnel_test::base64Of(quarnel_test::zlibOf(pngOf(solid(4, 4, kRed), 4, 4))).c_str());
    ASSERT_NE(decoded, nullptr);
    decoded->autorelease();
    auto png = pngOf(solid(4, 4, kGreen), 4, 4);
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng));
    Texture2D* fromImage = TextureCache::getInstance()->addUIImage(image, nullptr);
    image->release();
    ASSERT_NE(fromImage, nullptr);
    std::vector<uint16_t> yellow565(16, 0xFFE0);
    auto* fromData = new Texture2D();
    ASSERT_TRUE(fromData->initWithData(yellow565.data(), kTexture2DPixelFormat_RGB565, 4, 4, Size(4, 4)));
    fromData->autorelease();
    std::string file = writeTempFile("restore_blue.png", pngOf(solid(4, 4, kBlue), 4, 4));
    Texture2D* dropped = TextureCache::getInstance()->addImage(file.c_str());
    ASSERT_NE(dropped, nullptr);

    struct Shown {
        Sprite* sprite;
        Point at;
        Rgba colour;
    } shown[] = {{Sprite::createWithTexture(decoded), Point(2, 2), kRed},
                 {Sprite::createWithTexture(fromImage), Point(6, 2), kGreen},
                 {Sprite::createWithTexture(fromData), Point(2, 6), kYellow},
                 {Sprite::createWithTexture(dropped), Point(6, 6), kBlue}};
    TextureCache::getInstance()->removeAllTextures();
    auto draw = [&] {
        for (Shown& s : shown) {
            s.sprite->setPosition(s.at);
            s.sprite->visit();
        }
    };
    Readback before;
    renderInto(before, 8, kNone, draw);
    loseContext();
    Readback after;
    renderInto(after, 8, kNone, draw);
    for (const Shown& s : shown) {
        int x = static_cast<int>(s.at.x), y = static_cast<int>(s.at.y);
        EXPECT_TRUE(same(before.at(x, y), s.colour)) << str(before.at(x, y));
        EXPECT_TRUE(same(after.at(x, y), s.colour)) << x << "," << y << ": " << str(after.at(x, y));
    }
}

TEST_F(ContextRestore, RenderTargetsComeBackAsTheyWereAtTheBackground)
{
    RenderTexture* kept = RenderTexture::create(8, 8);
    RenderTexture* redrawn = RenderTexture::create(8, 8);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(redrawn, nullptr);
    for (RenderTexture* target : {kept, redrawn}) {
        target->beginWithClear(0, 0, 0, 0);
        LayerColor::create(Color4B(255, 0, 255, 255), 8, 4)->visit(); // the lower half
        target->end();
    }
    keepGLContentsForRestore();
    // Drawn again after the background: what was read back is out of date and must not return.
    redrawn->clear(0, 0, 1, 1);
    loseContext();

    Image* image = kept->newImage();
    ASSERT_NE(image, nullptr);
    Readback direct;
    direct.image = image;
    EXPECT_TRUE(same(direct.at(1, 1), kMagenta)) << str(direct.at(1, 1));
    EXPECT_TRUE(same(direct.at(1, 6), kNone)) << str(direct.at(1, 6));
    // Its sprite shows the same pixels, and drawing into it goes on from there.
    Readback shown;
    renderInto(shown, 8, kNone, [&] {
        kept->setPosition(4, 4);
        kept->visit();
    });
    EXPECT_TRUE(same(shown.at(1, 1), kMagenta)) << str(shown.at(1, 1));
    EXPECT_TRUE(same(shown.at(1, 6), kNone)) << str(shown.at(1, 6));
    kept->begin();
    LayerColor::create(Color4B(0, 255, 0, 255), 4, 8)->visit(); // the left half
    kept->end();
    Readback drawn;
    drawn.image = kept->newImage();
    ASSERT_NE(drawn.image, nullptr);
    EXPECT_TRUE(same(drawn.at(1, 6), kGreen)) << str(drawn.at(1, 6));
    EXPECT_TRUE(same(drawn.at(6, 1), kMagenta)) << str(drawn.at(6, 1));

    Readback stale;
    stale.image = redrawn->newImage();
    ASSERT_NE(stale.image, nullptr);
    EXPECT_FALSE(same(stale.at(1, 1), kMagenta)) << str(stale.at(1, 1));
}

TEST_F(ContextRestore, CachedLabelsRenderTheirPicturesAgain)
{
    LabelTTF* label = LabelTTF::create("Again", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 20);
    ASSERT_NE(label, nullptr);
    label->setAnchorPoint(Point(0, 0));
    label->setPosition(10.5f, 20.25f);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            glClearColor(0, 0, 0.5f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            MatrixStack::modelView().push();
            label->visit();
            QuadBatcher::getInstance().flush();
            MatrixStack::modelView().pop();
        }
        std::vector<uint8_t> pixels(static_cast<size_t>(kSurfaceWidth) * kSurfaceHeight * 4);
        glReadPixels(0, 0, kSurfaceWidth, kSurfaceHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 0; // the colours only (the alpha of a surface is not shown)
        return pixels;
    };
    LabelTTF::setCacheEnabled(false);
    auto glyphs = frames(1);
    LabelTTF::setCacheEnabled(true);
    EXPECT_EQ(frames(2), glyphs);
    ASSERT_TRUE(label->drawnFromCache());

    loseContext();
    EXPECT_EQ(LabelCache::getInstance().bytesInUse(), 0u);
    auto restored = frames(1);
    EXPECT_TRUE(label->drawnFromCache()); // a new picture on the new context
    EXPECT_EQ(restored, glyphs);
    LabelTTF::setCacheEnabled(false);
    EXPECT_EQ(frames(1), glyphs); // the glyphs themselves came back too
    LabelTTF::setCacheEnabled(true);
}
