// PNG and JPEG from and to memory. Both libraries report errors by longjmp: every function keeps
// the state that the jump must not skip in plain locals declared before setjmp.
#include "engine/render/ImageCodec.h"

#include "engine/base/Log.h"

#include <csetjmp>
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
                                      int quality)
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
