// Cat decoding against the same picture as an RGBA PNG, and against the floor: a raw
// libjpeg-turbo decode of its JPEG plus a raw libpng decode of its alpha PNG. Read the ratios of
// the times of one size; the counters give the file sizes.
#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/ImageCodec.h"
#include "image/CatImage.h"

#include <benchmark/benchmark.h>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <jpeglib.h>
#include <map>
#include <png.h>
#include <vector>

namespace {

// One test picture in its encoded forms. The last two streams are cut out of the Cat file itself,
// so the floor decodes the very bytes that the Cat decoder has to handle.
struct Picture {
    std::vector<unsigned char> png;  // RGBA
    std::vector<unsigned char> cat;
    std::vector<unsigned char> jpeg; // the Cat's colour stream
    std::vector<unsigned char> alpha; // the Cat's alpha stream
};

// Smooth gradients with a soft round alpha edge and a little noise: a sprite-like picture.
const Picture& picture(int size)
{
    // Each size is generated and encoded once, then kept until the process ends. Map nodes do not
    // move when others are inserted, so references handed out earlier stay valid.
    static std::map<int, Picture> cache;
    auto it = cache.find(size);
    if (it != cache.end())
        return it->second;
    std::vector<unsigned char> rgba(static_cast<size_t>(size) * size * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. With the
            // fixed seed each run gets the same pixels, hence the same file sizes.
            seed = seed * 1664525u + 1013904223u;
            unsigned char* p = &rgba[4 * (static_cast<size_t>(y) * size + x)];
            // The top three bits of the seed give a noise of 0 to 7.
            int noise = static_cast<int>(seed >> 29);
            p[0] = static_cast<unsigned char>(x * 255 / size + noise);
            p[1] = static_cast<unsigned char>(y * 255 / size + noise);
            p[2] = static_cast<unsigned char>((x + y) * 127 / size);
            float dx = x - size / 2.0f, dy = y - size / 2.0f;
            // Squared distance from the centre over the squared half size: 0 in the middle, 1 on
            // the inscribed circle, 2 in a corner. Halfway to the edge d is 0.25, so alpha is 255
            // * (1 - 0.0625), stored as 239; from the circle outwards it is 0.
            float d = (dx * dx + dy * dy) / (size * size / 4.0f);
            p[3] = d >= 1 ? 0 : static_cast<unsigned char>(255 * (1 - d * d));
        }
    Picture pic;
    pic.png = engine::encodePng(rgba.data(), size, size, 4);
    pic.cat = quarnel::encodeCat(rgba.data(), size, size, 90);
    // The JPEG's length is read from offset 4 in the host's byte order, and its data starts at
    // offset 12. With j = 1000 the JPEG takes bytes 12 to 1011 and the alpha PNG runs from 1012 to
    // the end.
    uint32_t j = 0;
    std::memcpy(&j, &pic.cat[4], 4);
    pic.jpeg.assign(pic.cat.begin() + 12, pic.cat.begin() + 12 + j);
    pic.alpha.assign(pic.cat.begin() + 12 + j, pic.cat.end());
    return cache.emplace(size, std::move(pic)).first->second;
}

void sizes(benchmark::State& state, const Picture& pic)
{
    state.counters["cat_bytes"] = static_cast<double>(pic.cat.size());
    state.counters["png_bytes"] = static_cast<double>(pic.png.size());
}

void BM_CatDecode(benchmark::State& state)
{
    engine::setLogLevel(100);
    // Fetched before the loop, so that generating and encoding the picture is not timed.
    const Picture& pic = picture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new image each time makes allocation and release part of the measure, as they are for
        // the PNG and for the floor.
        auto* image = new engine::Image();
        bool ok = image->initWithImageData(const_cast<unsigned char*>(pic.cat.data()), static_cast<int>(pic.cat.size()),
                                           engine::kFmtCat);
        benchmark::DoNotOptimize(ok);
        image->release();
    }
    sizes(state, pic);
}

void BM_RgbaPngDecode(benchmark::State& state)
{
    engine::setLogLevel(100);
    const Picture& pic = picture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* image = new engine::Image();
        bool ok = image->initWithImageData(const_cast<unsigned char*>(pic.png.data()), static_cast<int>(pic.png.size()),
                                           engine::kFmtPng);
        benchmark::DoNotOptimize(ok);
        image->release();
    }
    sizes(state, pic);
}

// ---- the floor: the two libraries called directly, no merging, no checks beyond theirs ----

struct RawJpegError {
    // Must stay the first member: rawJpegExit gets a pointer to mgr and casts it to the whole
    // struct to reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void rawJpegExit(j_common_ptr info)
{
    // libjpeg does not expect error_exit to return, and its default handler ends the process.
    // Jumping back into rawJpeg turns a decoding error into a false result.
    std::longjmp(reinterpret_cast<RawJpegError*>(info->err)->jump, 1);
}

bool rawJpeg(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& out)
{
    jpeg_decompress_struct info;
    RawJpegError err;
    info.err = jpeg_std_error(&err.mgr);
    // Set after jpeg_std_error, which fills in all the handlers and would overwrite this one.
    err.mgr.error_exit = rawJpegExit;
    // Returns 0 when first called and 1 when rawJpegExit jumps here, so the block runs only after
    // an error.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    // A libjpeg-turbo extension that writes four bytes per pixel. It goes between reading the
    // header, which sets the default colour space, and starting the decoder, which fixes the
    // output format.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    size_t stride = static_cast<size_t>(info.output_width) * 4;
    out.resize(stride * info.output_height);
    // jpeg_read_scanlines advances output_scanline, so the loop ends without a counter of its own
    // and each row lands one stride further on.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// A read cursor over bytes owned by the caller.
struct RawPngSource {
    const unsigned char* p;
    size_t left;
};

void rawPngRead(png_structp png, png_bytep out, png_size_t n)
{
    // libpng expects exactly n bytes from each call. When fewer are left, png_error does not
    // return but jumps to the setjmp in rawPngGrey.
    auto* s = static_cast<RawPngSource*>(png_get_io_ptr(png));
    if (n > s->left)
        png_error(png, "short");
    std::memcpy(out, s->p, n);
    s->p += n;
    s->left -= n;
}

// Expects 8-bit grey input: no conversion is requested, and the output has room for one byte per
// pixel.
bool rawPngGrey(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // libpng keeps only the pointer, so the source has to outlive the last read call.
    RawPngSource source{bytes.data(), bytes.size()};
    png_set_read_fn(png, &source, rawPngRead);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    out.resize(static_cast<size_t>(w) * h);
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = out.data() + static_cast<size_t>(y) * w;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_FloorJpegPlusAlphaPng(benchmark::State& state)
{
    const Picture& pic = picture(static_cast<int>(state.range(0)));
    std::vector<unsigned char> rgba, alpha;
    for (auto _ : state) {
        // A failed JPEG decode skips the PNG half, so the time stands for the floor only when both
        // succeed.
        bool ok = rawJpeg(pic.jpeg, rgba) && rawPngGrey(pic.alpha, alpha);
        benchmark::DoNotOptimize(ok);
        // Fresh buffers each time, as a decoder that hands out its pixels must allocate them.
        std::vector<unsigned char>().swap(rgba);
        std::vector<unsigned char>().swap(alpha);
    }
    sizes(state, pic);
}

} // namespace

// The argument is the side of the picture, read back through state.range(0); 2048 has 16 times the
// pixels of 512.
BENCHMARK(BM_CatDecode)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbaPngDecode)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorJpegPlusAlphaPng)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
