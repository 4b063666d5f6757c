// The texture cache: formats from file names, Cat pictures by name only, the asynchronous loader,
// removal, and the reload of every texture on a re-created GL context.
#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLResources.h"
#include "engine/render/TextureCache.h"
#include "image/CatImage.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/engine/render/RenderHelpers.h"

#include <chrono>
#include <thread>

using namespace quarnel_test;
using namespace engine;

namespace {

// Checks how file names select a picture format, then drives the cache with real picture files in
// a live GL context and compares the texture each key gives back. Synchronous loads return their
// texture directly. Asynchronous ones reach a Receiver only when the game thread ticks the
// scheduler, so those tests pump it through tickUntil. The cache is a singleton that outlives each
// test, so the fixture empties it on teardown, and the last test must also restore the first GL
// context.
class Receiver : public Object {
public:
    // Keeps the bare pointer without retaining it, so an entry is usable only while something
    // else, here the cache, holds the texture. Entries stand in delivery order, which the tests
    // rely on when they index them.
    void loaded(Object* texture) { textures.push_back(static_cast<Texture2D*>(texture)); }
    std::vector<Texture2D*> textures;
};

// Runs scheduler ticks (the game thread's frames) until `done` or about five seconds.
template <typename Done>
bool tickUntil(Done done)
{
    // The condition is tested before each tick, so one that already holds costs no tick. The sleep
    // gives work on other threads real time to finish; the 1/60 step is only the time the
    // scheduler is told has passed.
    for (int i = 0; i < 500 && !done(); ++i) {
        Director::getInstance()->getScheduler()->update(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more so that a condition met by the very last tick still counts.
    return done();
}

} // namespace

class TextureCacheTest : public GLTest {
protected:
    // Runs while `pool` still exists, because gtest destroys the fixture object only after
    // TearDown.
    void TearDown() override { TextureCache::getInstance()->removeAllTextures(); }
    AutoreleasePool pool;
};

// The rows also fix precedence and position: "x.Cat.bin" is a Cat picture although the mark is not
// at the end, and "x.png.cat" is a PNG, so the PNG mark wins over the Cat one. Compressed
// containers set the flag but have no format of their own.
TEST(TextureCacheNames, FormatFromTheLowerCasedName)
{
    struct Case {
        const char* name;
        EImageFormat format;
        bool compressed;
    } cases[] = {
        {"a/b.png", kFmtPng, false},      {"B.PNG", kFmtPng, false},        {"x.JPG", kFmtJpg, false},
        {"x.jpeg", kFmtJpg, false},       {"x.tif", kFmtTiff, false},       {"x.TIFF", kFmtTiff, false},
        {"x.webp", kFmtWebp, false},      {"x.cat", kFmtCat, false},        {"x.Cat.bin", kFmtCat, false},
        {"x.png.cat", kFmtPng, false},    {"x.pvr.ccz", kFmtUnKnown, true}, {"x.pkm", kFmtUnKnown, true},
        {"picture", kFmtUnKnown, false},  {"x.bmp", kFmtUnKnown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails. For "a/b.png" it starts true and must come back false.
        bool compressed = !c.compressed;
        EXPECT_EQ(TextureCache::formatForFileName(c.name, &compressed), c.format);
        EXPECT_EQ(compressed, c.compressed);
    }
}

// Unlike the lookup above, this one takes only certain spellings: "a.PNG" passes while "a.Png" and
// "a.JPG" do not, and "a.tif" is refused although "a.tiff" is accepted.
TEST(TextureCacheNames, AsyncLoaderTestsTheNameAsGiven)
{
    struct Case {
        const char* name;
        bool ok;
        EImageFormat format;
    } cases[] = {
        {"a.jpg", true, kFmtJpg},   {"a.jpeg", true, kFmtJpg},  {"a.png", true, kFmtPng},   {"a.PNG", true, kFmtPng},
        {"a.tiff", true, kFmtTiff}, {"a.TIFF", true, kFmtTiff}, {"a.webp", true, kFmtWebp}, {"a.WEBP", true, kFmtWebp},
        {"a.cat", true, kFmtCat},   {"a.CAT", true, kFmtCat},   {"a.JPG", false, kFmtUnKnown},
        {"a.Png", false, kFmtUnKnown}, {"a.tif", false, kFmtUnKnown}, {"a.bmp", false, kFmtUnKnown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EImageFormat format = kFmtUnKnown;
        EXPECT_EQ(TextureCache::asyncFormatForFileName(c.name, &format), c.ok);
        // The format means something only on success; the value in the refused rows is never
        // compared.
        if (c.ok) {
            EXPECT_EQ(format, c.format);
        }
    }
}

TEST_F(TextureCacheTest, AnEarlierGlErrorDoesNotFailTheNextUpload)
{
    std::string path = writeTempFile("stale.png", pngOf(solid(4, 4, {1, 2, 3, 255}), 4, 4));
    // GL keeps an error flagged until glGetError reads it, so an upload that checks for errors
    // afterwards could take this one for its own.
    glEnable(0x1234); // leaves GL_INVALID_ENUM flagged
    Texture2D* texture = TextureCache::getInstance()->addImage(path.c_str());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 4u);
    TextureCache::getInstance()->removeTextureForKey(path.c_str());
}

TEST_F(TextureCacheTest, CatPicturesNeedCatInTheirName)
{
    auto rgba = solid(6, 3, {40, 80, 120, 255});
    auto cat = quarnel::encodeCat(rgba.data(), 6, 3);
    std::string named = writeTempFile("picture.cat", cat);
    // The same bytes as the file above, so the null result further down can come only from the
    // name.
    std::string unnamed = writeTempFile("picture.bin", cat);
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* texture = cache->addImage(named.c_str());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 6u);
    EXPECT_EQ(cache->addImage(named.c_str()), texture); // cached
    EXPECT_EQ(cache->textureForKey(named.c_str()), texture);
    EXPECT_EQ(cache->addImage(unnamed.c_str()), nullptr);
    // A refused file must leave no entry behind under its key.
    EXPECT_EQ(cache->textureForKey(unnamed.c_str()), nullptr);

    cache->removeTextureForKey(named.c_str());
    EXPECT_EQ(cache->textureForKey(named.c_str()), nullptr);
}

TEST_F(TextureCacheTest, AddUIImageKeepsTheImageTextureUnderItsKey)
{
    auto png = pngOf(solid(3, 5, {1, 2, 3, 255}), 3, 5);
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng));
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* texture = cache->addUIImage(image, "my key");
    ASSERT_NE(texture, nullptr);
    // A key already in use gives back its texture; no second one is made for the same image.
    EXPECT_EQ(cache->addUIImage(image, "my key"), texture);
    EXPECT_EQ(cache->textureForKey("my key"), texture);
    // The picture is 3 wide and 5 high, so swapped dimensions would show here.
    EXPECT_EQ(texture->getPixelsHigh(), 5u);
    image->release();
}

TEST_F(TextureCacheTest, AsyncLoaderDeliversOnTheGameThread)
{
    std::string a = writeTempFile("async_a.png", pngOf(solid(7, 2, {9, 9, 9, 255}), 7, 2));
    std::string b = writeTempFile("async_b.jpg", jpegOf(solid(5, 4, {9, 9, 9, 255}), 5, 4));
    std::string badName = writeTempFile("async_c.JPG", jpegOf(solid(5, 4, {9, 9, 9, 255}), 5, 4));
    // Passes the name test but cannot be decoded, so it fails later than the `.JPG` file, which is
    // refused within the call.
    std::string broken = writeTempFile("async_d.png", {1, 2, 3});
    auto* receiver = new Receiver();
    LogCapture logs;
    TextureCache* cache = TextureCache::getInstance();
    for (const std::string& path : {a, b, badName, broken})
        cache->addImageAsync(path.c_str(), receiver, callfuncO_selector(Receiver::loaded));
    EXPECT_TRUE(logs.has("unsupported format " + badName));
    EXPECT_TRUE(receiver->textures.empty()); // never inside the call
    EXPECT_GT(receiver->retainCount(), 1u);  // held while requests are pending

    // Two textures alone do not prove that all work is over, because the broken file never calls
    // the receiver. The count falling back to 1 shows that its request has also let go.
    ASSERT_TRUE(tickUntil([&] { return receiver->textures.size() == 2 && receiver->retainCount() == 1; }));
    // Pictures arrive in the order they were asked for: the PNG first, then the JPEG.
    EXPECT_EQ(receiver->textures[0], cache->textureForKey(a.c_str()));
    EXPECT_EQ(receiver->textures[1], cache->textureForKey(b.c_str()));
    EXPECT_EQ(cache->textureForKey(broken.c_str()), nullptr);
    EXPECT_TRUE(logs.has("timemeasure: load file:" + a));
    // With nothing left to deliver, the cache must have taken its callback off the scheduler.
    EXPECT_FALSE(Director::getInstance()->getScheduler()->isScheduled(
        schedule_selector(TextureCache::addImageAsyncCallBack), cache));

    // A cached picture is delivered at once.
    cache->addImageAsync(a.c_str(), receiver, callfuncO_selector(Receiver::loaded));
    // No tick has run since the request, so the third entry was added inside the call itself.
    EXPECT_EQ(receiver->textures.size(), 3u);
    receiver->release();
}

TEST_F(TextureCacheTest, CancelledAsyncLoadsCallNothingAndLetGoOfTheirTargets)
{
    std::string a = writeTempFile("cancel_a.png", pngOf(solid(3, 3, {9, 9, 9, 255}), 3, 3));
    std::string b = writeTempFile("cancel_b.png", pngOf(solid(2, 2, {9, 9, 9, 255}), 2, 2));
    auto* receiver = new Receiver();
    TextureCache* cache = TextureCache::getInstance();
    cache->addImageAsync(a.c_str(), receiver, callfuncO_selector(Receiver::loaded));
    cache->addImageAsync(b.c_str(), receiver, callfuncO_selector(Receiver::loaded));
    cache->cancelAsyncLoads();
    EXPECT_EQ(receiver->retainCount(), 1u); // the requests let go of it at once
    EXPECT_FALSE(Director::getInstance()->getScheduler()->isScheduled(
        schedule_selector(TextureCache::addImageAsyncCallBack), cache));

    // A load asked for afterwards is delivered alone; the cancelled decodes come to nothing.
    cache->addImageAsync(b.c_str(), receiver, callfuncO_selector(Receiver::loaded));
    ASSERT_TRUE(tickUntil([&] { return receiver->textures.size() == 1 && receiver->retainCount() == 1; }));
    // Five more ticks give a late result of the cancelled loads the chance to show up; without
    // them the size check could pass simply by looking too early.
    for (int i = 0; i < 5; ++i)
        Director::getInstance()->getScheduler()->update(1.0f / 60);
    EXPECT_EQ(receiver->textures.size(), 1u);
    // This file was requested twice, once before the cancel and once after, yet only the second
    // request is delivered.
    EXPECT_EQ(receiver->textures[0], cache->textureForKey(b.c_str()));
    EXPECT_EQ(cache->textureForKey(a.c_str()), nullptr);
    receiver->release();
}

TEST_F(TextureCacheTest, TexturesComeBackOnARecreatedContext)
{
    // A file texture, a texture of an image without a file, and one of an image read from a file
    // but kept under another key.
    std::string file = writeTempFile("reload.png", pngOf(solid(4, 4, {255, 0, 0, 255}), 4, 4));
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* fromFile = cache->addImage(file.c_str());
    auto png = pngOf(solid(4, 4, {0, 255, 0, 255}), 4, 4);
    auto* image = new Image();
    image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng);
    Texture2D* fromImage = cache->addUIImage(image, "reload image");
    // The test gives up its image before the context changes, so whatever the reload needs of the
    // green pixels must be held elsewhere by then.
    image->release();
    std::string blueFile = writeTempFile("reload_blue.png", pngOf(solid(4, 4, {0, 0, 255, 255}), 4, 4));
    auto* fileImage = new Image();
    ASSERT_TRUE(fileImage->initWithImageFile(blueFile.c_str(), kFmtPng));
    // This key is not a path, so a reload that opened the key as a file would not find the blue
    // picture.
    Texture2D* keyed = cache->addUIImage(fileImage, "keyed by name");
    fileImage->release();
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromImage, nullptr);
    ASSERT_NE(keyed, nullptr);
    Sprite* red = Sprite::createWithTexture(fromFile);
    Sprite* green = Sprite::createWithTexture(fromImage);
    Sprite* blue = Sprite::createWithTexture(keyed);
    // Each 4x4 picture gets its own quarter of the 8-pixel target: centred on (2, 2), red covers 0
    // to 4 both ways, so the sample at (1, 1) falls inside it.
    red->setPosition(2, 2);
    green->setPosition(6, 6);
    blue->setPosition(2, 6);

    // A second context stands for the one the host makes after losing the first.
    auto second = EglContext::createHeadless(kSurfaceWidth, kSurfaceHeight);
    ASSERT_NE(second, nullptr);
    // Texture names belong to the context that made them, so everything must be uploaded again
    // before the sprites draw.
    reloadGLResources();
    Readback r;
    renderInto(r, 8, {0, 0, 0, 0}, [&] {
        red->visit();
        green->visit();
        blue->visit();
    });
    EXPECT_TRUE(same(r.at(1, 1), {255, 0, 0, 255})) << str(r.at(1, 1));
    EXPECT_TRUE(same(r.at(1, 6), {0, 0, 255, 255})) << str(r.at(1, 6));
    EXPECT_TRUE(same(r.at(6, 6), {0, 255, 0, 255})) << str(r.at(6, 6));

    // Back to the first context, reloaded again, for the other tests.
    second.reset();
    // GL calls go to the current context, so the first one has to be current before the second
    // reload.
    ASSERT_TRUE(glContext()->makeCurrent());
    reloadGLResources();
    Readback again;
    renderInto(again, 8, {0, 0, 0, 0}, [&] { red->visit(); });
    EXPECT_TRUE(same(again.at(1, 1), {255, 0, 0, 255}));
}
