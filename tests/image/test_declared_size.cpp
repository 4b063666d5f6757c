// Pictures whose headers declare more pixels than their bytes can hold: refused before the pixels
// are allocated (the peak memory of a child process that decodes them stays small), while
// maximally compressed pictures of a large size still decode.
#include "engine/render/Image.h"
#include "image/CatImage.h"
#include "image/decodeImageData.h"
#include "tests/support/TestPictures.h"
#include "tests/support/Encodings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace quarnel_test;

namespace {

constexpr int kHuge = 16384; // the largest side a picture may declare

// Runs `decode` in a child process. Returns whether it reported success and how much the child's
// resident memory grew at its peak (MiB); -1 when the child did not finish normally.
struct ChildRun {
    bool decoded = false;
    long growthMiB = -1;
};

long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

ChildRun runInChild(const std::function<bool()>& decode)
{
    std::fflush(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        long before = residentKiB();
        long result[2] = {decode() ? 1 : 0, 0};
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        result[1] = (usage.ru_maxrss - before) / 1024;
        ssize_t written = write(pipeFds[1], result, sizeof result);
        _exit(written == sizeof result ? 0 : 1);
    }
    close(pipeFds[1]);
    long result[2] = {0, -1};
    ssize_t got = read(pipeFds[0], result, sizeof result);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {result[0] != 0, result[1]};
}

bool decodes(const std::vector<uint8_t>& bytes, engine::EImageFormat format)
{
    auto* image = new engine::Image();
    std::vector<uint8_t> copy(bytes);
    bool ok = image->initWithImageData(copy.data(), static_cast<int>(copy.size()), format);
    image->release();
    return ok;
}

// Rewrites the size in the first start-of-frame marker (SOF0 or SOF2) of a JPEG.
std::vector<uint8_t> withJpegSize(std::vector<uint8_t> jpeg, int width, int height)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8), jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8), jpeg[i + 8] = static_cast<uint8_t>(width);
            return jpeg;
        }
    ADD_FAILURE() << "no start-of-frame marker";
    return jpeg;
}

// A progressive JPEG (libjpeg's standard progression) of RGB or grey pixels.
std::vector<uint8_t> progressiveJpeg(const std::vector<uint8_t>& pixels, int width, int height, int components,
                                     int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * static_cast<size_t>(width) * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// Removes the first scan (its SOS segment and entropy-coded data) of a JPEG.
std::vector<uint8_t> withoutFirstScan(const std::vector<uint8_t>& jpeg)
{
    for (size_t i = 2; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            size_t end = i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
                ++end;
            std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<long>(i));
            out.insert(out.end(), jpeg.begin() + static_cast<long>(end), jpeg.end());
            return out;
        }
    ADD_FAILURE() << "no scan";
    return jpeg;
}

// ---- PNGs written chunk by chunk ----

void putBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void addChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    putBE32(png, static_cast<uint32_t>(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBE32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A PNG of the given header whose image data is `rows` rows of zero bytes (filter 0), compressed
// at level 9, and optionally a text chunk of `textBytes` bytes before it.
std::vector<uint8_t> pngWith(uint32_t width, uint32_t height, int bitDepth, int colourType, uint32_t rows,
                             size_t textBytes = 0)
{
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    putBE32(header, width);
    putBE32(header, height);
    header.insert(header.end(), {static_cast<uint8_t>(bitDepth), static_cast<uint8_t>(colourType), 0, 0, 0});
    addChunk(png, "IHDR", header);
    if (textBytes > 0) {
        std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
        text.resize(textBytes, 'x');
        addChunk(png, "tEXt", text);
    }
    size_t rowBytes = 1 + (static_cast<size_t>(width) * channels[colourType] * bitDepth + 7) / 8;
    std::vector<uint8_t> raw(rowBytes * rows, 0);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> idat(size);
    compress2(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    idat.resize(size);
    addChunk(png, "IDAT", idat);
    addChunk(png, "IEND", {});
    return png;
}

} // namespace

TEST(ImageDeclaredSize, PicturesTooSmallForTheirSizeAreRefusedBeforeTheirPixels)
{
    auto colour = quadrants(16, 16, {250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 255}, {9, 9, 9, 255});
    auto hugeJpeg = withJpegSize(jpegOf(colour, 16, 16, 3, 100), kHuge, kHuge);
    // The decoder skips bytes between markers (with a warning): so must the check.
    auto junkJpeg = hugeJpeg;
    junkJpeg.insert(junkJpeg.begin() + 2, {0x54, 0x28, 0xFF, 0x00, 0x30});
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < colour.size(); i += 4)
        rgb.insert(rgb.end(), {colour[i], colour[i + 1], colour[i + 2]});
    auto hugeProgressive = withJpegSize(progressiveJpeg(rgb, 16, 16, 3, 90), kHuge, kHuge);
    // A whole, honest alpha plane of the huge size (1-bit grey, about 32 KiB), with the JPEG above.
    auto hugeCat = quarnel::packCat(hugeJpeg, pngWith(kHuge, kHuge, 1, 0, kHuge));
    std::string hugeText = quarnel_test::base64Of(quarnel_test::zlibOf(hugeJpeg));
    // Rows of data for a quarter of the picture, then the stream ends.
    auto quarterPng = pngWith(kHuge, kHuge, 1, 0, kHuge / 4);
    // As many bytes as the whole picture would need at best, but nearly all in a text chunk.
    auto textPng = pngWith(kHuge, kHuge, 8, 6, 2048, 3 << 20);

    struct Case {
        const char* name;
        std::function<bool()> decode;
    } cases[] = {
        {"baseline JPEG", [&] { return decodes(hugeJpeg, engine::kFmtJpg); }},
        {"JPEG found by detection", [&] { return decodes(hugeJpeg, engine::kFmtUnKnown); }},
        {"JPEG with bytes between its markers", [&] { return decodes(junkJpeg, engine::kFmtJpg); }},
        {"progressive JPEG", [&] { return decodes(hugeProgressive, engine::kFmtJpg); }},
        {"Cat container", [&] { return decodes(hugeCat, engine::kFmtCat); }},
        {"decodeImageData", [&] { return decodeImageData(hugeText.c_str()) != nullptr; }},
        {"PNG with a quarter of its rows", [&] { return decodes(quarterPng, engine::kFmtPng); }},
        {"PNG whose bytes are mostly a text chunk", [&] { return decodes(textPng, engine::kFmtPng); }},
    };
    EXPECT_LT(hugeJpeg.size(), 1000u);
    EXPECT_LT(hugeText.size(), 1000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildRun run = runInChild(c.decode);
        EXPECT_FALSE(run.decoded);
        ASSERT_GE(run.growthMiB, 0) << "the child did not finish";
        EXPECT_LT(run.growthMiB, 64); // the pixels alone would be 1 GiB
    }
}

TEST(ImageDeclaredSize, MaximallyCompressedLargePicturesStillDecode)
{
    // One colour, the lowest quality, the most compressible layouts: each far smaller than its
    // pixels, none short of what its format needs.
    const int side = 2048;
    std::vector<uint8_t> grey(static_cast<size_t>(side) * side, 128), rgb(grey.size() * 3, 77);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        engine::EImageFormat format;
        int width, height;
    } cases[] = {
        {"baseline colour JPEG", engine::encodeJpeg(rgb.data(), side, side, 3, 1), engine::kFmtJpg, side, side},
        {"baseline grey JPEG", engine::encodeJpeg(grey.data(), side, side, 1, 1), engine::kFmtJpg, side, side},
        {"progressive colour JPEG", progressiveJpeg(rgb, side, side, 3, 1), engine::kFmtJpg, side, side},
        {"progressive grey JPEG", progressiveJpeg(grey, side, side, 1, 1), engine::kFmtJpg, side, side},
        {"1-bit PNG", pngWith(side, side, 1, 0, side), engine::kFmtPng, side, side},
        {"RGBA PNG", pngWith(side, side, 8, 6, side), engine::kFmtPng, side, side},
        {"wide 1-bit PNG", pngWith(kHuge, 64, 1, 0, 64), engine::kFmtPng, kHuge, 64},
        {"Cat", quarnel::packCat(engine::encodeJpeg(rgb.data(), side, side, 3, 1), pngWith(side, side, 1, 0, side)),
         engine::kFmtCat, side, side},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size() * 40, static_cast<size_t>(c.width) * c.height) << c.bytes.size() << " bytes";
        auto* image = new engine::Image();
        std::vector<uint8_t> copy(c.bytes);
        EXPECT_TRUE(image->initWithImageData(copy.data(), static_cast<int>(copy.size()), c.format));
        EXPECT_EQ(image->getWidth(), c.width);
        EXPECT_EQ(image->getHeight(), c.height);
        image->release();
    }
}

TEST(ImageDeclaredSize, ProgressiveJpegWithoutItsDcScanIsRefused)
{
    // The refinement scans of a progressive picture carry no pixels of their own without the
    // first scan; the picture as a whole is broken, at any size.
    std::vector<uint8_t> rgb(32 * 32 * 3, 90);
    auto whole = progressiveJpeg(rgb, 32, 32, 3, 90);
    EXPECT_TRUE(decodes(whole, engine::kFmtJpg));
    EXPECT_FALSE(decodes(withoutFirstScan(whole), engine::kFmtJpg));
}
