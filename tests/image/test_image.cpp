// The image class: PNG premultiplication, JPEG, Cat (colour and greyscale, header offsets,
// refusals), detection from the bytes, raw data, the file and Base64 entries, saving as PNG.
#include "engine/base/Base64.h"
#include "engine/render/Image.h"
#include "image/CatImage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestPictures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quarnel_test;
using engine::Image;

namespace {

// Builds small pictures in memory, decodes them through Image and compares sizes, flags and pixels
// with values known beforehand. Most tests call decode, which hands back the result and the image
// together in a Decoded; its destructor releases the image, so pixel pointers taken from it are
// good only while it lives. JPEG colours are compared with a tolerance, since the format is lossy,
// while alpha and PNG pixels must match exactly. The file and Base64 tests call Image directly and
// release it themselves.
struct Decoded {
    bool ok;
    // Holds the one reference that decode created. A copy of the struct would release the same
    // image a second time, so bind the returned value directly and don't pass it around by value.
    Image* image;
    ~Decoded() { image->release(); }
};

// Takes the bytes by value because the decoder wants a mutable pointer. That copy is gone once
// decode returns, so the image must own its pixels by then. Width and height stay 0 except for raw
// data, which carries no size of its own.
Decoded decode(std::vector<uint8_t> bytes, engine::EImageFormat format, int width = 0, int height = 0)
{
    auto* image = new Image();
    bool ok = image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()), format, width, height, 8);
    return {ok, image};
}

// Assumes 4 bytes a pixel and rows without padding: in a picture 16 wide, (2, 2) starts at byte 4
// * (2 * 16 + 2) = 136. Neither the coordinates nor the data pointer are checked, so assert that
// the decode succeeded first.
Rgba pixelAt(const Image* image, int x, int y)
{
    const uint8_t* p = image->getData() + 4 * (y * image->getWidth() + x);
    return {p[0], p[1], p[2], p[3]};
}

// Only ever grows the data: input already at or above the size comes back unchanged, so a caller
// that needs an exact length must check the size beforehand.
std::vector<uint8_t> padTo(std::vector<uint8_t> bytes, size_t size, uint8_t fill)
{
    if (bytes.size() < size)
        bytes.resize(size, fill);
    return bytes;
}

// Overwrites four existing bytes, lowest first, so 1000 becomes E8 03 00 00. The vector is not
// extended; offset + 4 must lie within it.
void putLE32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

TEST(ImagePng, PremultipliesEveryPixel)
{
    // Half alpha, opaque, transparent.
    std::vector<uint8_t> rgba = {200, 100, 50, 128, 10, 20, 30, 255, 90, 80, 70, 0};
    Decoded d = decode(pngOf(rgba, 3, 1), engine::kFmtPng);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image->getWidth(), 3);
    EXPECT_EQ(d.image->getHeight(), 1);
    EXPECT_EQ(d.image->getBitsPerComponent(), 8);
    EXPECT_TRUE(d.image->hasAlpha());
    EXPECT_TRUE(d.image->isPremultipliedAlpha());
    // At alpha 128 the red value gives 200 * 128 / 255 = 100.4, stored as 100. The opaque pixel
    // must stay exactly as it was, and the transparent one loses its colour altogether.
    const uint8_t expected[] = {100, 50, 25, 128, 10, 20, 30, 255, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(d.image->getData(), expected, sizeof expected));
}

TEST(ImagePng, OtherColourTypesBecomeRgba)
{
    // Grey, grey with alpha and RGB pixels, each 2x1; the result is RGBA, premultiplied.
    struct Case {
        int components;
        std::vector<uint8_t> pixels;
        // Types without alpha get 255. In the grey and alpha case 200 at alpha 128 becomes 100,
        // while 50 at alpha 255 stays 50.
        std::vector<uint8_t> expected;
    } cases[] = {
        {1, {7, 250}, {7, 7, 7, 255, 250, 250, 250, 255}},
        {2, {200, 128, 50, 255}, {100, 100, 100, 128, 50, 50, 50, 255}},
        {3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components);
        Decoded d = decode(engine::encodePng(c.pixels.data(), 2, 1, c.components), engine::kFmtPng);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(std::vector<uint8_t>(d.image->getData(), d.image->getData() + 8), c.expected);
    }
}

TEST(ImageJpeg, ColourAndGreyGiveOpaqueRgba)
{
    auto colour = quadrants(16, 16, {250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 255}, {128, 128, 128, 255});
    Decoded c = decode(jpegOf(colour, 16, 16, 3), engine::kFmtJpg);
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(c.image->isPremultipliedAlpha());
    // Both points lie well inside their quadrants, away from the borders at 8 where lossy
    // compression can mix neighbouring colours.
    Rgba tl = pixelAt(c.image, 2, 2), br = pixelAt(c.image, 13, 13);
    EXPECT_TRUE(near(tl.r, 250) && near(tl.g, 10) && near(tl.b, 10)) << int(tl.r) << "," << int(tl.g);
    EXPECT_TRUE(near(br.r, 128) && near(br.g, 128) && near(br.b, 128));
    EXPECT_EQ(tl.a, 255);

    // With one component the red channel is what ends up as grey: the result must be near 77,
    // whereas a luma weighting of (77, 0, 0) would give about 23.
    Decoded g = decode(jpegOf(solid(8, 4, {77, 0, 0, 255}), 8, 4, 1), engine::kFmtJpg);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.image->getWidth(), 8);
    EXPECT_EQ(g.image->getHeight(), 4);
    Rgba p = pixelAt(g.image, 3, 2);
    EXPECT_TRUE(p.r == p.g && p.g == p.b && near(p.r, 77));
    EXPECT_EQ(p.a, 255);
}

TEST(ImageJpeg, APictureCutShortIsRefusedEvenWhenAMarkerClosesIt)
{
    auto colour = quadrants(64, 64, {250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 255}, {9, 9, 9, 255});
    std::vector<uint8_t> jpeg = jpegOf(colour, 64, 64, 3);
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    EXPECT_FALSE(decode(cut, engine::kFmtJpg).ok);
    // libjpeg by itself only warns when scan data runs out early and fills in the rest, so a
    // closing marker must not make the half picture pass as whole.
    cut.push_back(0xFF);
    cut.push_back(0xD9); // an end-of-image marker where scan data should go on
    EXPECT_FALSE(decode(cut, engine::kFmtJpg).ok);
    // The uncut bytes must decode, which shows that the refusals above come from the cut and not
    // from the picture.
    EXPECT_TRUE(decode(jpeg, engine::kFmtJpg).ok);
}

TEST(ImageCat, ColourJpegTakesAlphaFromThePlaneUnmultiplied)
{
    // Colour as stored in the JPEG, alpha varying per quadrant: the colour must come out as it is.
    auto colour = solid(16, 16, {120, 60, 30, 255});
    // The formula gives all 256 pixels different alphas, from 0 to 255: (1, 0) holds 16 and (0, 1)
    // holds 1, so swapped axes or a shifted row would show up.
    std::vector<uint8_t> plane(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            plane[y * 16 + x] = static_cast<uint8_t>(x * 16 + y);
    Decoded d = decode(quarnel::packCat(jpegOf(colour, 16, 16, 3), greyPngOf(plane, 16, 16)), engine::kFmtCat);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image->getWidth(), 16);
    // The flag is set although the colour is not multiplied by the plane. At (0, 0) alpha is 0,
    // yet the loop below still expects a colour near 120, 60, 30 there.
    EXPECT_TRUE(d.image->isPremultipliedAlpha());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            Rgba p = pixelAt(d.image, x, y);
            ASSERT_EQ(p.a, plane[y * 16 + x]) << x << "," << y;
            ASSERT_TRUE(near(p.r, 120) && near(p.g, 60) && near(p.b, 30)) << x << "," << y;
        }
}

TEST(ImageCat, GreyJpegGivesGreyRgbAndPlaneAlpha)
{
    // Values rise in steps of 4 up to 63 * 4 = 252, so they fit a byte without wrapping and no two
    // pixels share an alpha.
    std::vector<uint8_t> plane(8 * 8);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uint8_t>(i * 4);
    Decoded d = decode(quarnel::packCat(jpegOf(solid(8, 8, {90, 0, 0, 255}), 8, 8, 1), greyPngOf(plane, 8, 8)),
                       engine::kFmtCat);
    ASSERT_TRUE(d.ok);
    for (int i = 0; i < 64; ++i) {
        Rgba p = pixelAt(d.image, i % 8, i / 8);
        ASSERT_TRUE(p.r == p.g && p.g == p.b && near(p.r, 90)) << i;
        ASSERT_EQ(p.a, plane[i]) << i;
    }
}

TEST(ImageCat, StreamsSitWhereTheHeaderSays)
{
    // J = 1000 and P = 200: the JPEG and the PNG are padded after their end markers, the PNG
    // starts at 1012, and bytes 0-3 hold anything.
    auto jpeg = jpegOf(solid(4, 4, {50, 60, 70, 255}), 4, 4, 3);
    std::vector<uint8_t> plane(16, 33);
    auto png = greyPngOf(plane, 4, 4);
    // padTo leaves longer input alone, so these two limits must hold for the offsets below to come
    // out as planned.
    ASSERT_LT(jpeg.size(), 1000u);
    ASSERT_LT(png.size(), 200u);
    auto cat = quarnel::packCat(padTo(jpeg, 1000, 0), padTo(png, 200, 0xEE));
    cat[0] = 0xDE, cat[1] = 0xAD, cat[2] = 0xBE, cat[3] = 0xEF;
    // A 12-byte header, 1000 bytes of JPEG and 200 of PNG make 1212, which puts the PNG signature
    // at 12 + 1000 = 1012.
    ASSERT_EQ(cat.size(), 1212u);
    ASSERT_EQ(0, std::memcmp(&cat[1012], png.data(), 8));
    Decoded d = decode(cat, engine::kFmtCat);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(pixelAt(d.image, 3, 3).a, 33);
}

TEST(ImageCat, RefusesContainersThatDoNotFit)
{
    auto jpeg = jpegOf(solid(8, 8, {1, 2, 3, 255}), 8, 8, 3);
    auto png = greyPngOf(std::vector<uint8_t>(64, 200), 8, 8);
    auto good = quarnel::packCat(jpeg, png);
    auto smallPlane = quarnel::packCat(jpeg, greyPngOf(std::vector<uint8_t>(16, 200), 4, 4));
    // The header keeps the JPEG length J at byte 4 and the PNG length P at byte 8. These helpers
    // change one length and leave the streams untouched, so only the header disagrees with the
    // data.
    auto withJ = [&](uint32_t j) { auto c = good; putLE32(c, 4, j); return c; };
    auto withP = [&](uint32_t p) { auto c = good; putLE32(c, 8, p); return c; };
    auto corruptPng = good;
    // The PNG starts at 12 + J. Its signature, chunk length and chunk type take 16 bytes and the
    // width 4 more, so byte 20 is the top byte of the height.
    corruptPng[12 + jpeg.size() + 20] ^= 0xFF; // inside the IHDR chunk: its CRC fails
    // Packed anew, so the header's lengths agree with the data and the refusal has to come from
    // the JPEG stream itself.
    auto truncatedJpeg = quarnel::packCat(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), png);

    // For the wrap-around case, J + 0xFFFFFFFF in 32 bits comes to J - 1, which would look as if
    // it fitted; the bounds check must not rely on such a sum. The header cases stop at 12 bytes,
    // with no streams, and at 11, one short of a header.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"J past the data", withJ(static_cast<uint32_t>(jpeg.size() + 1))},
        {"P past the data", withP(static_cast<uint32_t>(png.size() + 1))},
        {"J + P wrap around", withP(0xFFFFFFFFu)},
        {"J of zero", withJ(0)},
        {"data cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"corrupt alpha plane", corruptPng},
        {"alpha plane smaller than the JPEG", smallPlane},
        {"truncated JPEG", truncatedJpeg},
    };
    // The unmodified container has to decode, otherwise the refusals below would prove nothing
    // about the changes made to it.
    ASSERT_TRUE(decode(good, engine::kFmtCat).ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so a line logged by an earlier refusal can't satisfy the
        // check that this one was reported.
        LogCapture logs;
        Decoded d = decode(c.bytes, engine::kFmtCat);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.image->getData(), nullptr);
        EXPECT_FALSE(logs.lines().empty());
    }
}

TEST(ImageData, FormatDispatchAndDetection)
{
    auto rgba = solid(4, 2, {10, 20, 30, 255});
    auto png = pngOf(rgba, 4, 2);
    auto jpeg = jpegOf(rgba, 4, 2);
    auto cat = quarnel::encodeCat(rgba.data(), 4, 2);
    auto tiffMarked = jpeg;
    tiffMarked.insert(tiffMarked.begin(), {0x49, 0x49});
    std::vector<uint8_t> iiThenJpeg = {0x49, 0x49, 0xFF, 0xD8, 0xFF, 0xE0};

    // The TIFF and WebP codes don't force a decoder: the bytes decide. The PNG, JPEG and Cat codes
    // do, so a mismatch is refused. The truncated PNG loses 13 bytes, its 12-byte IEND chunk and
    // the last CRC byte of the chunk before it.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        engine::EImageFormat format;
        bool ok;
    } cases[] = {
        {"png detected", png, engine::kFmtUnKnown, true},
        {"jpeg detected", jpeg, engine::kFmtUnKnown, true},
        {"tiff code detects png", png, engine::kFmtTiff, true},
        {"webp code detects jpeg", jpeg, engine::kFmtWebp, true},
        {"cat has no signature", cat, engine::kFmtUnKnown, false},
        {"cat by its code", cat, engine::kFmtCat, true},
        {"49 49 never jpeg", iiThenJpeg, engine::kFmtUnKnown, false},
        {"tiff mark before jpeg", tiffMarked, engine::kFmtUnKnown, false},
        {"png signature alone", std::vector<uint8_t>(png.begin(), png.begin() + 8), engine::kFmtUnKnown, false},
        {"ff d8 alone", {0xFF, 0xD8}, engine::kFmtUnKnown, false},
        {"png as jpeg", png, engine::kFmtJpg, false},
        {"jpeg as png", jpeg, engine::kFmtPng, false},
        {"truncated png", std::vector<uint8_t>(png.begin(), png.end() - 13), engine::kFmtPng, false},
        {"truncated jpeg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), engine::kFmtJpg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.bytes, c.format);
        EXPECT_EQ(d.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(d.image->getWidth(), 4);
            EXPECT_EQ(d.image->getHeight(), 2);
        } else {
            EXPECT_EQ(d.image->getData(), nullptr);
        }
    }
    // Null data and sizes of zero or below must be refused whether the format is given or
    // detected. One image takes all three calls, so a refusal must leave it fit for another call
    // and for release.
    auto* image = new Image();
    EXPECT_FALSE(image->initWithImageData(nullptr, 10, engine::kFmtPng));
    EXPECT_FALSE(image->initWithImageData(png.data(), 0, engine::kFmtPng));
    EXPECT_FALSE(image->initWithImageData(png.data(), -5, engine::kFmtUnKnown));
    image->release();
}

TEST(ImageData, RawCopiesWithTheCallersSize)
{
    // These 24 bytes are exactly 3 x 2 pixels of 4 bytes. A 4 x 2 picture would need 32, which is
    // why the same buffer is too short for the last check.
    std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    Decoded d = decode(raw, engine::kFmtRawData, 3, 2);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image->getWidth(), 3);
    EXPECT_EQ(d.image->getHeight(), 2);
    EXPECT_FALSE(d.image->isPremultipliedAlpha());
    EXPECT_EQ(0, std::memcmp(d.image->getData(), raw.data(), raw.size()));

    // Widths are kept in 16 bits: 65539 is 3.
    EXPECT_EQ(decode(raw, engine::kFmtRawData, 65539, 2).image->getWidth(), 3);
    EXPECT_FALSE(decode(raw, engine::kFmtRawData, 0, 2).ok);
    EXPECT_FALSE(decode(raw, engine::kFmtRawData, 3, 0).ok);
    // Fewer bytes than width x height x 4 are refused instead of read past.
    EXPECT_FALSE(decode(raw, engine::kFmtRawData, 4, 2).ok);
}

TEST(ImageFile, LogsTimesAndKeepsTheFullPath)
{
    auto png = pngOf(solid(5, 3, {9, 9, 9, 255}), 5, 3);
    std::string path = writeTempFile("timed.png", png);
    for (bool threadSafe : {false, true}) {
        SCOPED_TRACE(threadSafe);
        // A new capture for each entry point, so the second can't pass on lines the first one
        // logged.
        LogCapture logs;
        auto* image = new Image();
        bool ok = threadSafe ? image->initWithImageFileThreadSafe(path.c_str(), engine::kFmtUnKnown)
                             : image->initWithImageFile(path.c_str(), engine::kFmtUnKnown);
        EXPECT_TRUE(ok);
        EXPECT_EQ(image->getFullPath(), path);
        EXPECT_EQ(image->getWidth(), 5);
        EXPECT_TRUE(logs.has("timemeasure: load file:" + path + ", used(ms):"));
        EXPECT_TRUE(logs.has("timemeasure: decode file:" + path + ", used(ms):"));
        image->release();
    }
    // A missing file logs its load time only; a file that does not decode logs both.
    std::string bad = writeTempFile("bad.png", {1, 2, 3});
    for (const std::string& p : {tempDir() + "/missing.png", bad}) {
        LogCapture logs;
        auto* image = new Image();
        EXPECT_FALSE(image->initWithImageFile(p.c_str(), engine::kFmtUnKnown));
        EXPECT_TRUE(logs.has("timemeasure: load file:" + p));
        // Comparing with bad gives the expected value for both files: false for the missing one,
        // where there is nothing to decode, and true for the one with three junk bytes.
        EXPECT_EQ(logs.has("timemeasure: decode file:" + p), p == bad);
        image->release();
    }
}

TEST(ImageFile, Base64AndSavedPngRoundTrip)
{
    // Opaque throughout, so premultiplying changes nothing and the pixels can be compared exactly
    // after decoding and again after saving and reloading.
    auto rgba = quadrants(6, 4, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {1, 2, 3, 255});
    auto png = pngOf(rgba, 6, 4);
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < png.size(); i += 3) {
        // Packs three bytes into 24 bits, read back as four 6-bit indexes. Bytes past the end
        // count as 0 and their characters become '=': a lone 0x66 gives indexes 25 and 32, hence
        // "Zg==".
        uint32_t v = png[i] << 16 | (i + 1 < png.size() ? png[i + 1] << 8 : 0) | (i + 2 < png.size() ? png[i + 2] : 0);
        text += alphabet[v >> 18 & 63];
        text += alphabet[v >> 12 & 63];
        text += i + 1 < png.size() ? alphabet[v >> 6 & 63] : '=';
        text += i + 2 < png.size() ? alphabet[v & 63] : '=';
    }
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageBase64String(reinterpret_cast<unsigned char*>(&text[0]),
                                                 static_cast<unsigned>(text.size()), engine::kFmtUnKnown, 0, 0, 8));
    EXPECT_EQ(0, std::memcmp(image->getData(), rgba.data(), rgba.size()));

    std::string saved = tempDir() + "/saved.png";
    ASSERT_TRUE(image->saveToFile(saved.c_str()));
    // The same image was just saved under a .png name, so the refusal depends on the file name and
    // not on the pixels.
    EXPECT_FALSE(image->saveToFile((tempDir() + "/saved.jpg").c_str()));
    auto* again = new Image();
    ASSERT_TRUE(again->initWithImageFile(saved.c_str(), engine::kFmtPng));
    EXPECT_EQ(0, std::memcmp(again->getData(), rgba.data(), rgba.size()));
    again->release();
    image->release();

    auto* bad = new Image();
    unsigned char junk[] = "not*base64";
    // The length leaves out the terminating zero, so the '*' is what makes the text invalid.
    EXPECT_FALSE(bad->initWithImageBase64String(junk, sizeof junk - 1, engine::kFmtUnKnown, 0, 0, 8));
    bad->release();
}

TEST(Base64, DecodesStandardText)
{
    // Line breaks are skipped and missing padding is accepted, so "Zm9vYg" gives "foob". A single
    // leftover character holds just 6 bits, too few for a byte, and is refused, as are '-' and '_'
    // from the URL-safe alphabet.
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"", true, ""},       {"Zg==", true, "f"},        {"Zm8=", true, "fo"},     {"Zm9v", true, "foo"},
        {"Zm9vYmFy", true, "foobar"}, {"Zm9v\nYmFy\r\n", true, "foobar"}, {"Zm9vYg", true, "foob"},
        {"Z", false, ""},     {"Zm9v*", false, ""},       {"Zm9v-_", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::vector<unsigned char> out;
        EXPECT_EQ(engine::base64Decode(reinterpret_cast<const unsigned char*>(c.in), std::strlen(c.in), out), c.ok);
        // Checked on failure too: "Zm9v*" starts with a valid group for "foo", yet the output must
        // end up empty and not hold the part decoded so far.
        EXPECT_EQ(std::string(out.begin(), out.end()), c.out);
    }
}
