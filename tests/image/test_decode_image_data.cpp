// decodeImageData: Base64 of zlib- or gzip-compressed pictures, straight to a texture.
#include "engine/render/Texture2D.h"
#include "image/decodeImageData.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/TestPictures.h"

#include <zlib.h>

using namespace quarnel_test;

namespace {

std::string base64(const std::vector<uint8_t>& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                     (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += alphabet[v >> 18 & 63];
        text += alphabet[v >> 12 & 63];
        text += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return text;
}

// windowBits 15 writes a zlib header, 15 + 16 a gzip one.
std::vector<uint8_t> deflateWith(const std::vector<uint8_t>& in, int windowBits)
{
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&s, in.size()) + 32);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

} // namespace

class DecodeImageData : public GLTest {};

TEST_F(DecodeImageData, ZlibAndGzipPicturesBecomeTexturesOfTheirSize)
{
    auto png = pngOf(solid(21, 13, {1, 2, 3, 255}), 21, 13);
    auto jpeg = jpegOf(solid(9, 5, {1, 2, 3, 255}), 9, 5);
    struct Case {
        std::vector<uint8_t> picture;
        int windowBits;
        unsigned w, h;
    } cases[] = {{png, 15, 21, 13}, {png, 31, 21, 13}, {jpeg, 15, 9, 5}};
    for (const Case& c : cases) {
        std::string text = base64(deflateWith(c.picture, c.windowBits));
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
    auto compressed = deflateWith(png, 15);
    std::string cases[] = {
        "",
        "!!!!",
        base64(png),                                                  // not compressed
        base64(std::vector<uint8_t>(compressed.begin(), compressed.end() - 6)), // stream cut short
        base64(deflateWith({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 15)),       // not a picture
        base64(deflateWith({0x49, 0x49, 0xFF, 0xD8, 0, 0}, 15)),                // a TIFF mark
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_EQ(decodeImageData(text.c_str()), nullptr);
    }
    EXPECT_EQ(decodeImageData(nullptr), nullptr);
}
