// decodeImageData: Base64 of zlib- or gzip-compressed pictures, straight to a texture.
#include "engine/render/Texture2D.h"
#include "image/decodeImageData.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestPictures.h"
#include "tests/support/Encodings.h"

#include <zlib.h>

using namespace quarnel_test;

namespace {

} // namespace

// Feeds decodeImageData text made by the reverse steps, a picture compressed and then written as
// Base64, and checks the texture that comes back, or the null that reports failure. Both tests use
// a fixture derived from GLTest, because a success must carry a nonzero texture name.
class DecodeImageData : public GLTest {};

TEST_F(DecodeImageData, ZlibAndGzipPicturesBecomeTexturesOfTheirSize)
{
    auto png = pngOf(solid(21, 13, {1, 2, 3, 255}), 21, 13);
    auto jpeg = jpegOf(solid(9, 5, {1, 2, 3, 255}), 9, 5);
    struct Case {
        std::vector<uint8_t> picture;
        // In zlib's convention 15 means a 32 KiB window with a zlib wrapper; adding 16, which
        // gives 31, asks for a gzip wrapper instead.
        int windowBits;
        unsigned w, h;
    } cases[] = {{png, 15, 21, 13}, {png, 31, 21, 13}, {jpeg, 15, 9, 5}};
    for (const Case& c : cases) {
        std::string text = quarnel_test::base64Of(quarnel_test::deflateWith(c.picture, c.windowBits));
        engine::Texture2D* texture = decodeImageData(text.c_str());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->retainCount(), 1u); // the caller's reference
        EXPECT_EQ(texture->getPixelsWide(), c.w);
        EXPECT_EQ(texture->getPixelsHigh(), c.h);
        EXPECT_NE(texture->getName(), 0u);
        texture->release();
    }
}

TEST_F(DecodeImageData, NothingFromBadTextStreamsOrPictures)
{
    auto png = pngOf(solid(4, 4, {1, 2, 3, 255}), 4, 4);
    auto compressed = quarnel_test::deflateWith(png, 15);
    // The entries fail at different stages. A bare PNG starts with 0x89, which opens neither a
    // zlib nor a gzip stream. Cutting 6 bytes removes the 4-byte Adler-32 and the last 2 bytes of
    // deflate data.
    std::string cases[] = {
        "",
        "!!!!",
        quarnel_test::base64Of(png),                                                  // not compressed
        quarnel_test::base64Of(std::vector<uint8_t>(compressed.begin(), compressed.end() - 6)), // stream cut short
        quarnel_test::base64Of(quarnel_test::deflateWith({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 15)),       // not a picture
        quarnel_test::base64Of(quarnel_test::deflateWith({0x49, 0x49, 0xFF, 0xD8, 0, 0}, 15)),                // a TIFF mark
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_EQ(decodeImageData(text.c_str()), nullptr);
    }
    EXPECT_EQ(decodeImageData(nullptr), nullptr);
}
