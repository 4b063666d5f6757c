// The preloader natively, for the sanitizer runs: malformed and huge property lists and pictures are
// skipped with a log line and leave nothing behind (LeakSanitizer checks at exit), the workers and
// the game thread meet only through the result queue (ThreadSanitizer), the load's references end
// where they should, and a cancelled load finishes nothing.
#include "image/XResourceLoader.h"

#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPictures.h"

#include <chrono>
#include <string>
#include <thread>

using namespace quarnel_test;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Builds the smallest sheet these tests need: one frame of 4x4 pixels at the picture's origin.
// Both names go into the XML unescaped, so they must not contain markup characters such as < or &.
std::string sheetList(const std::string& picture, const std::string& frame)
{
    return "<plist><dict><key>frames</key><dict><key>" + frame +
           "</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict></dict>"
           "<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>" +
           picture + "</string></dict></dict></plist>";
}

// A PNG whose header announces `width` x `height` but carries no pixel data.
std::vector<uint8_t> hugePngHeader(uint32_t width, uint32_t height)
{
    // Starts from a complete 1x1 PNG and overwrites only its size. The fields sit behind the
    // 8-byte signature and the 4-byte length and 4-byte type of the first chunk: width at bytes 16
    // to 19, height at 20 to 23.
    std::vector<uint8_t> png = pngOf(solid(1, 1, {1, 2, 3, 255}), 1, 1);
    for (int i = 0; i < 4; ++i) {
        // PNG integers are big-endian, so the highest byte goes first: a width of 70000 (0x11170)
        // is stored as 00 01 11 70.
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    return png; // the header's checksum no longer fits either
}

// Shares the one global loader between tests, so each load must be finished or cancelled before
// the next test begins. finish() asserts this for the loads it waits on.
class ResourceLoaderTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // Lets the tests name files relatively: "good.plist" is then found where writeTempFile put
        // it.
        engine::FileUtils::getInstance().setResourceRoot(tempDir());
    }

    // Runs the load of the (path, type) resources and frames until it is done.
    void load(const std::vector<std::pair<std::string, int>>& resources, bool async)
    {
        engine::Array* array = engine::Array::create();
        for (const auto& r : resources) {
            XResourceObject* resource = makeResource(r.first.c_str(), static_cast<XResourceType>(r.second), 0);
            // A fatal assertion returns from this helper only; the calling test continues with its
            // own checks.
            ASSERT_NE(resource, nullptr) << r.first;
            array->addObject(resource);
        }
        XResourceLoader* loader = XResourceLoader::sharedResourceLoader();
        // The array is not touched after this call. finish() drains the frame pool, so a caller
        // that needs the array afterwards has to retain it, as the reference counting test does.
        loader->loadResource(array, async, 0);
        finish();
    }

    // Frames (1 ms apart, at most a minute) until the loader is idle.
    static void finish()
    {
        XResourceLoader* loader = XResourceLoader::sharedResourceLoader();
        // Each pass plays one game frame on this thread, the scheduler first and then the pool. If
        // the loader is already idle, no frame runs and the pool is not drained.
        for (int frame = 0; frame < 60000 && loader->isBusy(); ++frame) {
            engine::Scheduler::getInstance()->update(1.0f / 60);
            engine::AutoreleasePool::framePool().drain();
            if (loader->isBusy())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(loader->isBusy());
    }

};

TEST_F(ResourceLoaderTest, MalformedAndHugeInputIsSkippedWithALogLineAndTheLoadCompletes)
{
    writeTempFile("good.png", pngOf(solid(4, 4, {200, 10, 10, 255}), 4, 4));
    writeTempFile("good.plist", bytesOf(sheetList("good.png", "good.frame")));
    // The first 70 characters end inside the inner key, at "<key>fra", so every element opened
    // before it stays unclosed.
    writeTempFile("cut.plist", bytesOf(sheetList("good.png", "cut.frame").substr(0, 70)));
    writeTempFile("binary.plist", {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0, 1, 2, 0xff});
    std::string deep;
    // None of these 100000 dictionaries is closed. A parser that recursed once per level would
    // need a stack just as deep, while the expected result is an ordinary refusal.
    for (int i = 0; i < 100000; ++i)
        deep += "<dict><key>k</key>";
    writeTempFile("deep.plist", bytesOf("<plist>" + deep));
    // The list itself is well-formed here, so the failure has to come from looking up the picture
    // and not from parsing.
    std::string longName(5 << 20, 'n'); // a 5 MB texture file name
    writeTempFile("longname.plist", bytesOf(sheetList(longName, "long.frame")));
    // 100000 x 100000 pixels at 4 bytes each come to 40 billion bytes, more than a 32-bit size can
    // hold.
    writeTempFile("huge.png", hugePngHeader(100000, 100000));
    writeTempFile("huge.plist", bytesOf(sheetList("huge.png", "huge.frame")));
    // Here one side alone is excessive: as RGBA the picture would take just 280000 bytes, so its
    // total size gives no hint.
    writeTempFile("wide.png", hugePngHeader(70000, 1));
    writeTempFile("wide.plist", bytesOf(sheetList("wide.png", "wide.frame")));
    std::vector<uint8_t> cutPng = pngOf(solid(64, 64, {1, 2, 3, 255}), 64, 64);
    cutPng.resize(cutPng.size() / 2);
    writeTempFile("cutpic.png", cutPng);
    writeTempFile("cutpic.plist", bytesOf(sheetList("cutpic.png", "cutpic.frame")));
    writeTempFile("badpic.png", bytesOf("GIF89a not really"));
    writeTempFile("badpic.plist", bytesOf(sheetList("badpic.png", "badpic.frame")));

    for (bool async : {true, false}) {
        // Both caches are emptied before each pass; otherwise good.frame from the asynchronous
        // pass would satisfy the synchronous one. The texture count is taken after that, so that
        // it is a true baseline.
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::TextureCache::getInstance()->removeAllTextures();
        size_t texturesBefore = engine::Texture2D::liveTextures().size();
        // A new capture for each pass keeps the log lines of the first from counting for the
        // second.
        LogCapture logs;
        // The good sheet comes last, after nine that fail, so its frame shows that the load
        // carried on past them. missing.plist is deliberately never written.
        load({{"cut.plist", 0}, {"binary.plist", 0}, {"deep.plist", 0}, {"longname.plist", 0}, {"huge.plist", 0},
              {"wide.plist", 0}, {"cutpic.plist", 0}, {"badpic.plist", 0}, {"missing.plist", 0}, {"good.plist", 0}},
             async);
        for (const char* line : {"resource: the sheet cut.plist is not a property list",
                                 "resource: the sheet binary.plist is not a property list",
                                 "resource: the sheet deep.plist is not a property list",
                                 "resource: the sheet missing.plist cannot be read",
                                 "resource: the picture huge.png of the sheet huge.plist does not decode",
                                 "resource: the picture wide.png of the sheet wide.plist does not decode",
                                 "resource: the picture cutpic.png of the sheet cutpic.plist does not decode",
                                 "resource: the picture badpic.png of the sheet badpic.plist does not decode"})
            EXPECT_TRUE(logs.has(line)) << line << (async ? " (async)" : " (sync)");
        // Only the beginning of the 5 MB name is compared.
        EXPECT_TRUE(logs.has("resource: the picture nnnnnnnn")) << "the long name is tried and refused";
        EXPECT_NE(engine::SpriteFrameCache::getInstance()->spriteFrameByName("good.frame"), nullptr);
        EXPECT_EQ(engine::SpriteFrameCache::getInstance()->spriteFrameByName("huge.frame"), nullptr);
        // Also catches a texture left behind by a refused picture, which the frame lookups above
        // would not reveal.
        EXPECT_EQ(engine::Texture2D::liveTextures().size(), texturesBefore + 1) << "one texture: the good sheet's";
    }
}

TEST_F(ResourceLoaderTest, EachResourceLosesMakeResourcesReferenceOnTheGameThread)
{
    writeTempFile("one.png", pngOf(solid(4, 4, {10, 200, 10, 255}), 4, 4));
    writeTempFile("one.plist", bytesOf(sheetList("one.png", "one.frame")));
    engine::Array* array = engine::Array::create();
    // finish() drains the pool while the array is still needed for the counts below, so the test
    // holds a reference of its own.
    array->retain();
    XResourceObject* sheet = makeResource("one.plist", kXResourceType_Plist, 0);
    // No x.json is written: the reference has to end even for a resource without a file.
    XResourceObject* other = makeResource("x.json", kXResourceType_Animation, 0);
    array->addObject(sheet);
    array->addObject(other);
    array->addObject(sheet); // twice in the array: still released once
    // One reference from makeResource and one for each of the two array entries.
    EXPECT_EQ(sheet->retainCount(), 3u);
    XResourceLoader* loader = XResourceLoader::sharedResourceLoader();
    loader->loadResource(array, true, 0);
    finish();
    // The load drops one reference per distinct object, not per entry: the sheet goes from 3 to 2,
    // and the other resource from 2 to 1. What remains belongs to the array.
    EXPECT_EQ(sheet->retainCount(), 2u);
    EXPECT_EQ(other->retainCount(), 1u);
    array->release(); // the array was the last holder
}

TEST_F(ResourceLoaderTest, ACancelledLoadMakesNothingAndTheNextLoadRuns)
{
    writeTempFile("first.png", pngOf(solid(4, 4, {10, 10, 200, 255}), 4, 4));
    writeTempFile("first.plist", bytesOf(sheetList("first.png", "first.frame")));
    writeTempFile("next.png", pngOf(solid(4, 4, {200, 10, 200, 255}), 4, 4));
    writeTempFile("next.plist", bytesOf(sheetList("next.png", "next.frame")));
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::Array* array = engine::Array::create();
    array->retain();
    XResourceObject* sheet = makeResource("first.plist", kXResourceType_Plist, 0);
    array->addObject(sheet);
    XResourceLoader* loader = XResourceLoader::sharedResourceLoader();
    loader->loadResource(array, true, 0);
    // No frame runs between the start and the cancel, so nothing can have been delivered yet. The
    // loader must be idle at once, without waiting for a frame.
    loader->cancel();
    EXPECT_FALSE(loader->isBusy());
    // The count was 2, from makeResource and the array; only the array's reference is left.
    EXPECT_EQ(sheet->retainCount(), 1u) << "makeResource's reference is consumed as after a load";

    // The next load is taken at once and finishes alone; the cancelled sheet never arrives.
    load({{"next.plist", 0}}, true);
    // Extra frames after the second load give a late result of the cancelled one the chance to
    // surface before first.frame is looked up.
    for (int frame = 0; frame < 5; ++frame)
        engine::Scheduler::getInstance()->update(1.0f / 60);
    EXPECT_NE(engine::SpriteFrameCache::getInstance()->spriteFrameByName("next.frame"), nullptr);
    EXPECT_EQ(engine::SpriteFrameCache::getInstance()->spriteFrameByName("first.frame"), nullptr);
    array->release();
}

TEST_F(ResourceLoaderTest, PathsThatDoNotFitAreRefused)
{
    LogCapture logs;
    // Tests both sides of the limit: 32 characters are refused and 31 are accepted and kept whole,
    // which leaves room for a terminating zero in 32 bytes.
    EXPECT_EQ(makeResource(std::string(32, 'a').c_str(), kXResourceType_Plist, 0), nullptr);
    EXPECT_EQ(makeResource(nullptr, kXResourceType_Plist, 0), nullptr);
    XResourceObject* fits = makeResource(std::string(31, 'b').c_str(), kXResourceType_Sound, 7);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(std::string(fits->path), std::string(31, 'b'));
    EXPECT_EQ(fits->type, kXResourceType_Sound);
    EXPECT_EQ(fits->format, 7);
    // This resource never goes through a load, which would have consumed makeResource's reference,
    // so the test releases it itself.
    fits->release();
    EXPECT_TRUE(logs.has("resource: the path aaaa"));
}

} // namespace
