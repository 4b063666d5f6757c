// PNG and JPEG from and to memory. Both libraries report errors by longjmp: every function keeps
// the state that the jump must not skip in plain locals declared before setjmp.
#include "engine/render/ImageCodec.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace engine {

namespace {

// ---- PNG ------------------------------------------------------------------------------------

struct PngSource {
    const unsigned char* data;
    size_t length;
    size_t offset;
};

void pngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->length - source->offset)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

void pngError(png_structp png, png_const_charp message)
{
    log(1, "image: png: %s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void pngFlush(png_structp) {}

// ---- JPEG -----------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    bool truncated;
};

void jpegErrorExit(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    log(1, "image: jpeg: %s", message);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    // Warnings (level -1) are dropped, except those for data that ends too early (at the end of
    // the bytes, or at a marker where scan data should be): such a picture is refused rather than
    // shown half grey.
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
        reinterpret_cast<JpegError*>(info->err)->truncated = true;
}

// ---- Declared size against the data -----------------------------------------------------------
//
// A header may declare up to kMaxImageSide squared pixels in a few bytes; decoding such a picture
// allocates and fills a gigabyte before the decoder finds the data short. Each check below is a
// lower bound on the bytes a whole picture of the declared size needs at the best compression its
// format allows, so a picture that fails it is truncated (and would be refused at the end anyway).

// Deflate codes at most 258 bytes (one match) in two bits: no stream expands more than 1032-fold.
constexpr uint64_t kDeflateMaxRatio = 1032;

uint32_t readBigEndian32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

// The bytes of all IDAT chunks present (a chunk cut short counts what is there).
uint64_t pngImageDataBytes(const unsigned char* data, size_t length)
{
    uint64_t total = 0;
    for (size_t offset = 8; offset + 8 <= length;) {
        uint64_t chunk = readBigEndian32(data + offset);
        const unsigned char* type = data + offset + 4;
        if (std::memcmp(type, "IDAT", 4) == 0)
            total += std::min<uint64_t>(chunk, length - offset - 8);
        else if (std::memcmp(type, "IEND", 4) == 0)
            break;
        offset += 12 + chunk;
        if (offset < chunk) // wrapped
            break;
    }
    return total;
}

// Whether the IDAT chunks can inflate to the rows of a width x height picture of `pixelBits` bits
// per pixel (filter bytes left out: the bound holds for interlaced pictures too).
bool pngDataCanHold(const unsigned char* data, size_t length, uint32_t width, uint32_t height, int pixelBits)
{
    uint64_t rawBytes = static_cast<uint64_t>(width) * height * pixelBits / 8;
    uint64_t needed = rawBytes / kDeflateMaxRatio;
    return pngImageDataBytes(data, length) >= needed;
}

// JPEG: the marker structure alone tells how many 8x8 blocks each scan codes. With Huffman coding
// a scan that codes DC coefficients spends at least one bit on every block; a progressive AC scan
// can skip 32767 blocks with one end-of-band run, at least one bit. Arithmetic coding has no
// useful bound (a flat picture costs next to nothing), so only the side limit holds there. A
// progressive scan of a component whose first DC scan has not come is a broken progression
// (nothing to refine); it is refused too, which also keeps the weak AC bound from being the only
// one.
struct JpegComponent {
    int id = 0, h = 0, v = 0;
    bool dcSeen = false;
};

const char* jpegScanShortfall(const unsigned char* p, size_t n)
{
    JpegComponent components[4];
    int componentCount = 0;
    bool frame = false, progressive = false, arithmetic = false;
    uint32_t width = 0, height = 0;
    int hMax = 1, vMax = 1;
    size_t i = 2; // after SOI
    while (i + 1 < n) {
        // As the decoder does, skip bytes that are not a marker (it warns and goes on).
        if (p[i] != 0xFF) {
            const void* ff = std::memchr(p + i, 0xFF, n - i);
            if (!ff)
                break;
            i = static_cast<size_t>(static_cast<const unsigned char*>(ff) - p);
        }
        while (i < n && p[i] == 0xFF)
            ++i; // fill bytes
        if (i >= n)
            break;
        unsigned marker = p[i++];
        if (marker == 0x00)
            continue; // FF 00 is not a marker either
        if (marker == 0xD9)
            break; // EOI
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (i + 2 > n)
            break;
        size_t length = static_cast<size_t>(p[i]) << 8 | p[i + 1];
        if (length < 2 || length > n - i)
            break; // cut short: the decoder refuses it
        const unsigned char* segment = p + i + 2;
        size_t segmentLength = length - 2;
        i += length;
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (frame || segmentLength < 6)
                return nullptr;
            frame = true;
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            arithmetic = marker >= 0xC9;
            height = static_cast<uint32_t>(segment[1]) << 8 | segment[2];
            width = static_cast<uint32_t>(segment[3]) << 8 | segment[4];
            componentCount = segment[5];
            if (componentCount < 1 || componentCount > 4 || segmentLength < 6 + 3u * componentCount || width == 0 ||
                height == 0)
                return nullptr;
            for (int c = 0; c < componentCount; ++c) {
                components[c].id = segment[6 + 3 * c];
                components[c].h = segment[7 + 3 * c] >> 4;
                components[c].v = segment[7 + 3 * c] & 15;
                if (components[c].h < 1 || components[c].h > 4 || components[c].v < 1 || components[c].v > 4)
                    return nullptr;
                hMax = std::max(hMax, components[c].h);
                vMax = std::max(vMax, components[c].v);
            }
            continue;
        }
        if (marker != 0xDA)
            continue;
        // Start of scan: its components, its spectral band; then the entropy-coded data up to
        // the next marker other than a restart.
        if (!frame || segmentLength < 1)
            return nullptr;
        int inScan = segment[0];
        if (inScan < 1 || inScan > componentCount || segmentLength < 4 + 2u * inScan)
            return nullptr;
        int scanSs = segment[1 + 2 * inScan];
        int scanAh = segment[3 + 2 * inScan] >> 4;
        uint64_t blocks = 0;
        int blocksPerMcu = 0;
        for (int s = 0; s < inScan; ++s) {
            JpegComponent* component = nullptr;
            for (int c = 0; c < componentCount; ++c)
                if (components[c].id == segment[1 + 2 * s])
                    component = &components[c];
            if (!component)
                return nullptr;
            if (progressive) {
                if (scanSs == 0 && scanAh == 0)
                    component->dcSeen = true;
                else if (!component->dcSeen)
                    return "a progressive scan comes before its first DC scan";
            }
            blocksPerMcu += component->h * component->v;
            // One component alone: its own blocks, rounded up to whole blocks of its size.
            uint64_t w = (static_cast<uint64_t>(width) * component->h + hMax - 1) / hMax;
            uint64_t h = (static_cast<uint64_t>(height) * component->v + vMax - 1) / vMax;
            blocks = ((w + 7) / 8) * ((h + 7) / 8);
        }
        if (inScan > 1) {
            uint64_t mcus = ((width + 8u * hMax - 1) / (8u * hMax)) * static_cast<uint64_t>((height + 8u * vMax - 1) / (8u * vMax));
            blocks = mcus * blocksPerMcu;
        }
        size_t dataStart = i;
        for (;;) {
            // 0xFF is rare in entropy-coded data (stuffed as FF 00): jump from one to the next.
            const void* ff = std::memchr(p + i, 0xFF, n - i);
            i = ff ? static_cast<size_t>(static_cast<const unsigned char*>(ff) - p) : n;
            if (i + 1 >= n) {
                i = n;
                break;
            }
            unsigned next = p[i + 1];
            if (next != 0x00 && (next < 0xD0 || next > 0xD7))
                break; // a marker
            i += 2;
        }
        uint64_t bits = static_cast<uint64_t>(i - dataStart) * 8;
        uint64_t needed = arithmetic ? 0 : (!progressive || scanSs == 0) ? blocks : (blocks + 32766) / 32767;
        if (bits < needed)
            return "a scan is too short for the declared size";
    }
    return nullptr;
}

} // namespace

bool decodePng(const void* data, size_t length, int components, DecodedPicture& out)
{
    out.reset();
    if (!data || length < 8 || (components != 1 && components != 4))
        return false;
    if (png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0) {
        log(1, "image: png: no signature");
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{static_cast<const unsigned char*>(data), length, 0};
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete[] rows;
        png_destroy_read_struct(&png, &info, nullptr);
        out.reset();
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        png_error(png, "picture size out of range");
    int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3
                 : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    if (!pngDataCanHold(source.data, length, width, height, channels * bitDepth)) {
        char message[96];
        std::snprintf(message, sizeof message, "%ux%u refused: too little image data for the declared size",
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
        png_error(png, message);
    }

    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    bool colour = (colorType & PNG_COLOR_MASK_COLOR) != 0 || colorType == PNG_COLOR_TYPE_PALETTE;
    if (components == 4) {
        if (hasTransparency)
            png_set_tRNS_to_alpha(png);
        if (!colour)
            png_set_gray_to_rgb(png);
        if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        if (colour)
            png_set_rgb_to_gray_fixed(png, 1, -1, -1);
        // A palette's transparency chunk, expanded with the palette, is an alpha channel too.
        if ((colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency)
            png_set_strip_alpha(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t stride = static_cast<size_t>(width) * components;
    if (png_get_rowbytes(png, info) != stride)
        png_error(png, "unexpected row layout");

    out.pixels.reset(new (std::nothrow) unsigned char[stride * height]);
    if (!out.pixels)
        png_error(png, "out of memory");
    out.size = stride * height;
    rows = new png_bytep[height];
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = out.pixels.get() + y * stride;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    return true;
}

bool decodeJpeg(const void* data, size_t length, int components, const AlphaPlane* alpha, DecodedPicture& out)
{
    out.reset();
    if (!data || length < 3 || (components != 3 && components != 4))
        return false;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegMessage;
    error.truncated = false;
    JSAMPROW row = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        out.reset();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide) {
        log(1, "image: jpeg: picture size out of range");
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (const char* shortfall = jpegScanShortfall(static_cast<const unsigned char*>(data), length)) {
        log(1, "image: jpeg: %ux%u refused: %s", info.image_width, info.image_height, shortfall);
        jpeg_destroy_decompress(&info);
        return false;
    }
    const int width = static_cast<int>(info.image_width);
    const int height = static_cast<int>(info.image_height);
    if (alpha && components == 4 && (!alpha->data || alpha->width < width || alpha->height < height)) {
        log(1, "image: jpeg: alpha plane %dx%d is smaller than the picture %dx%d", alpha ? alpha->width : 0,
            alpha ? alpha->height : 0, width, height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = components == 4 ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != components) {
        log(1, "image: jpeg: cannot convert to %d components", components);
        jpeg_destroy_decompress(&info);
        return false;
    }
    size_t stride = static_cast<size_t>(width) * components;
    out.pixels.reset(new (std::nothrow) unsigned char[stride * height]);
    if (!out.pixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out.size = stride * height;
    while (info.output_scanline < info.output_height) {
        unsigned y = info.output_scanline;
        row = out.pixels.get() + y * stride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
        if (alpha && components == 4) {
            const unsigned char* a = alpha->data + static_cast<size_t>(y) * alpha->width;
            unsigned char* p = row + 3;
            for (int x = 0; x < width; ++x, p += 4)
                *p = a[x];
        }
    }
    bool complete = info.output_scanline == info.output_height;
    if (complete)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (!complete || error.truncated) {
        log(1, "image: jpeg: data ends before the picture");
        out.reset();
        return false;
    }
    out.width = width;
    out.height = height;
    return true;
}

bool jpegCanHoldDeclaredSize(const void* data, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || length < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    const char* shortfall = jpegScanShortfall(bytes, length);
    if (shortfall)
        log(1, "image: jpeg: refused: %s", shortfall);
    return !shortfall;
}

std::vector<unsigned char> encodePng(const unsigned char* pixels, int width, int height, int components,
                                     int compressionLevel)
{
    std::vector<unsigned char> out;
    static const int colorTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                      PNG_COLOR_TYPE_RGBA};
    if (!pixels || width <= 0 || height <= 0 || components < 1 || components > 4)
        return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_compression_level(png, compressionLevel);
    png_set_IHDR(png, info, width, height, 8, colorTypes[components], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t stride = static_cast<size_t>(width) * components;
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + y * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<unsigned char> encodeJpeg(const unsigned char* pixels, int width, int height, int components,
                                      int quality, ChromaSubsampling subsampling)
{
    std::vector<unsigned char> out;
    if (!pixels || width <= 0 || height <= 0 || (components != 1 && components != 3))
        return out;
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegMessage;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return out;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    if (components == 3) {
        // The luma's sampling factors against the chroma planes' 1 x 1.
        info.comp_info[0].h_samp_factor = subsampling == ChromaSubsampling::k444 ? 1 : 2;
        info.comp_info[0].v_samp_factor = subsampling == ChromaSubsampling::k420 ? 2 : 1;
    }
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    size_t stride = static_cast<size_t>(width) * components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    out.assign(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

} // namespace engine
